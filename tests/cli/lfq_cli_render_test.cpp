// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli frecuencias, elefan, elefan-puntuacion, powell-wetherall: the
// core's numbers in the documented fields, the charts and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/json.h"
#include "core/data/numtext.h"
#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/lfq_charts.h"
#include "core/lfq/powell_wetherall.h"
#include "support/cli_run.h"
#include "support/image_probe.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;

CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }

// Each call returns the same folder for this process, creating it if needed; the process id in its
// name keeps concurrent test processes apart, and the tests remove it at their end.
fs::path temp_dir() {
  const fs::path d = fs::temp_directory_path() / ("nalvi_lfq_cli_" + std::to_string(getpid()));
  fs::create_directories(d);
  return d;
}

using testing::pixels_near;

TEST(FrecuenciasCli, PrintsTheSamplesAsRead) {
  const CliResult r = run({"frecuencias", test_data("lfq_largo.csv"), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // rfind(prefix, 0) == 0 asks whether the output starts with the prefix: the dates must open the
  // JSON object, ahead of the times.
  EXPECT_EQ(
      r.out.rfind("{\"fechas\": [\"2019-02-01\", \"2019-05-03\", \"2019-08-30\", \"2019-11-28\"], \"tiempos\": [", 0),
      0u)
      << r.out;
  EXPECT_NE(r.out.find(
                "\"clases\": [5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5], \"conteos\": [[2, 11, 25, 9, 3,"),
            std::string::npos);
  // A file that is not a length-frequency sample must be refused with status 1 and some message,
  // whatever its wording.
  const CliResult bad = run({"frecuencias", test_data("data_tres.csv")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_FALSE(bad.err.empty());
}

TEST(ElefanPuntuacionCli, SameScoreAsTheCore) {
  // The expected score comes from the core on the same file: width 3 matches --ma 3, and the five
  // curve values follow --linf, --k, --tanclaje, --c and --ts in that order.
  const lfq::LengthFrequency d = lfq::load_length_frequency(test_data("lfq_ancho.csv")).data;
  const lfq::Restructured r = lfq::restructure(d, 3);
  lfq::Scorer scorer(d, r);
  const lfq::CurveScore s = scorer.score({45, 0.45, 0.1, 0.5, 0.2});
  // "--k 0,45" is written with a decimal comma and must give the score the core gives for 0.45.
  const CliResult c = run({"elefan-puntuacion", test_data("lfq_ancho.csv"), "--linf", "45", "--k", "0,45", "--tanclaje",
                           "0.1", "--c", "0.5", "--ts", "0.2", "--ma", "3", "--json"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out, "{\"ma\": 3, \"raiz\": false, \"asp\": " + shortest_text(s.asp) +
                       ", \"esp\": " + shortest_text(s.esp) + ", \"rn\": " + shortest_text(s.rn) +
                       ", \"edad_maxima\": 7, \"cohortes\": 9, \"omitidas\": []}\n");
  // Leaving out --tanclaje is a command-line error, status 2; with it given, --ma 4 is refused as
  // a value, status 1, where --ma 3 was accepted.
  EXPECT_EQ(run({"elefan-puntuacion", test_data("lfq_ancho.csv"), "--linf", "45", "--k", "0.4"}).status, 2);
  EXPECT_EQ(run({"elefan-puntuacion", test_data("lfq_ancho.csv"), "--linf", "45", "--k", "0.4", "--tanclaje", "0",
                 "--ma", "4"})
                .status,
            1);
}

TEST(ElefanCli, SurfaceResultAndItsCharts) {
  const fs::path dir = temp_dir();
  const fs::path png = dir / "r.png", map = dir / "m.png", csv = dir / "r.csv", svg = dir / "r.svg";
  const CliResult c =
      run({"elefan", test_data("lfq_ancho.csv"), "--busqueda", "superficie", "--linf", "30,50", "--k", "0.3;1.2",
           "--json", "--png", png.string(), "--svg", svg.string(), "--mapa", map.string(), "--csv", csv.string()});
  ASSERT_EQ(c.status, 0) << c.err;
  const lfq::LengthFrequency d = lfq::load_length_frequency(test_data("lfq_ancho.csv")).data;
  // Width 5 matches the "ma": 5 the command reports though no --ma was passed; the core search
  // gets the Surface method and the two ranges given as "30,50" for L∞ and "0.3;1.2" for K.
  const lfq::Restructured r = lfq::restructure(d, 5);
  lfq::SearchSettings st;
  st.method = lfq::SearchMethod::Surface;
  st.linf_min = 30;
  st.linf_max = 50;
  st.k_min = 0.3;
  st.k_max = 1.2;
  const lfq::SearchResult res = lfq::search(d, r, st);
  // Only the head of the JSON is compared, as a prefix, with the core's best curve; c and ts are
  // pinned to 0 in this non-seasonal surface run.
  EXPECT_EQ(c.out.rfind(
                "{\"busqueda\": \"superficie\", \"ma\": 5, \"raiz\": false, \"linf\": " + shortest_text(res.best.linf) +
                    ", \"k\": " + shortest_text(res.best.k) + ", \"tanclaje\": " + shortest_text(res.best.t_anchor) +
                    ", \"c\": 0, \"ts\": 0, \"rn\": " + shortest_text(res.rn),
                0),
            0u)
      << c.out;
  EXPECT_NE(c.out.find("\"region\": {\"fraccion\": 0.01, \"linf\": [" + shortest_text(res.region.linf[0]) + ", " +
                       shortest_text(res.region.linf[1]) + "]"),
            std::string::npos);
  // Without --semilla the run reports seed 1, and without --bootstrap the bootstrap field is null.
  EXPECT_NE(c.out.find("\"semilla\": 1, \"bootstrap\": null, \"omitidas\": []}"), std::string::npos);

  // The restructured chart: dark bars for positive values, light ones for
  // negative values, red cohort curves.
  const QImage img(QString::fromStdString(png.string()));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(800, 600));
  EXPECT_GT(pixels_near(img, QColor(lfq::kPositiveBar.r, lfq::kPositiveBar.g, lfq::kPositiveBar.b), 30), 200);
  EXPECT_GT(pixels_near(img, QColor(lfq::kNegativeBar.r, lfq::kNegativeBar.g, lfq::kNegativeBar.b), 12), 200);
  EXPECT_GT(pixels_near(img, QColor(200, 30, 30), 40), 100);
  const QImage heat(QString::fromStdString(map.string()));
  ASSERT_FALSE(heat.isNull());
  EXPECT_GT(pixels_near(heat, QColor(140, 10, 20), 40), 0);  // the hottest cells
  // The SVG and CSV are only checked for size, so any content over those sizes passes.
  EXPECT_TRUE(fs::file_size(svg) > 1000);
  EXPECT_TRUE(fs::file_size(csv) > 100);
  fs::remove_all(dir);
}

TEST(ElefanCli, RefusalsAndSeedReproducibility) {
  // Seasonal fitting with the surface search, an unknown search name and a single L∞ value instead
  // of a range are refused as values, status 1; --bmp, which elefan does not take, is a
  // command-line error, status 2.
  EXPECT_EQ(run({"elefan", test_data("lfq_ancho.csv"), "--busqueda", "superficie", "--estacional"}).status, 1);
  EXPECT_EQ(run({"elefan", test_data("lfq_ancho.csv"), "--busqueda", "otra"}).status, 1);
  EXPECT_EQ(run({"elefan", test_data("lfq_ancho.csv"), "--linf", "50"}).status, 1);
  EXPECT_EQ(run({"elefan", test_data("lfq_ancho.csv"), "--bmp", "x.bmp"}).status, 2);
  const std::vector<std::string> ga = {
      "elefan", test_data("lfq_ancho.csv"), "--semilla", "5", "--json", "--estacional", "--bootstrap", "4"};
  // Two runs with the same --semilla must print identical JSON, bootstrap included; without
  // --busqueda the search is reported as "genetico".
  const CliResult a = run(ga), b = run(ga);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("\"busqueda\": \"genetico\""), std::string::npos);
  EXPECT_NE(a.out.find("\"bootstrap\": {\"n\": 4, "), std::string::npos);
}

TEST(ElefanCli, WarningsCountForEstricto) {
  const fs::path dir = temp_dir();
  const fs::path gaps = dir / "huecos.csv";
  {
    std::ofstream f(gaps);
    // lfq_ancho.csv with the class of its last row (line 13) blanked out.
    std::ifstream in(test_data("lfq_ancho.csv"));
    std::string line;
    for (int i = 1; std::getline(in, line); ++i) f << (i == 13 ? "NA,1,1,1" : line) << "\n";
  }
  // A case is a command line, the exit status it must give and a piece of text standard error must
  // contain; an empty piece matches any error output, since find of an empty string returns 0.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  };
  const std::string ancho = test_data("lfq_ancho.csv");
  const std::vector<Case> cases = {
      // A range far below the data's L∞: the best curve is pressed against an
      // edge.
      {{"elefan", ancho, "--busqueda", "superficie", "--linf", "20,21"}, 0, "borde del intervalo buscado de"},
      {{"elefan", ancho, "--busqueda", "superficie", "--linf", "20,21", "--estricto"}, 3, "borde"},
      {{"frecuencias", gaps.string(), "--estricto"}, 3, "Se omitió 1 fila sin fecha o sin talla (línea 13)."},
      {{"frecuencias", ancho, "--estricto"}, 0, ""},
  };
  // The same surface run exits 0 plain and 3 with --estricto because the edge warning counts; the
  // intact file gives 0 even with --estricto.
  for (const Case& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  const CliResult j = run({"powell-wetherall", gaps.string(), "--desde", "20", "--hasta", "30", "--json"});
  EXPECT_NE(j.out.find("\"omitidas\": [13]"), std::string::npos) << j.out << j.err;
  fs::remove_all(dir);
}

TEST(PowellWetherallCli, SameNumbersAsTheCore) {
  const lfq::LengthFrequency d = lfq::load_length_frequency(test_data("lfq_ancho.csv")).data;
  // The core fit over lengths 17 to 29 is the reference for the run with --desde 17 --hasta 29.
  const lfq::PowellWetherall pw = lfq::powell_wetherall(d, 17, 29);
  const fs::path dir = temp_dir();
  const CliResult c = run({"powell-wetherall", test_data("lfq_ancho.csv"), "--desde", "17", "--hasta", "29", "--json",
                           "--png", (dir / "pw.png").string()});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(c.out.rfind("{\"linf\": " + shortest_text(pw.linf) + ", \"ee_linf\": " + shortest_text(pw.se_linf) +
                            ", \"ic_linf\": [" + shortest_text(pw.ic_linf[0]) + ", " + shortest_text(pw.ic_linf[1]) +
                            "], \"z_k\": " + shortest_text(pw.z_k),
                        0),
            0u)
      << c.out;
  // The point at L′ 15 lies below --desde 17 and must be reported with "usado": false; it is the
  // fourth point, index 3, of the core's list.
  EXPECT_NE(c.out.find("{\"l_prima\": 15, \"media\": " + shortest_text(pw.points[3].mean) + ", \"usado\": false}"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "pw.png"));
  // The range 27 to 29 is refused as a value, status 1, while --desde without --hasta is a
  // command-line error, status 2.
  EXPECT_EQ(run({"powell-wetherall", test_data("lfq_ancho.csv"), "--desde", "27", "--hasta", "29"}).status, 1);
  EXPECT_EQ(run({"powell-wetherall", test_data("lfq_ancho.csv"), "--desde", "17"}).status, 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
