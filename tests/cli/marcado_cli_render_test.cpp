// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli marcado: the JSON fields carry the core's numbers, the runaway
// case says so without an estimate, the outputs are written, and bad command
// lines are refused.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/json.h"
#include "core/tags/grotag.h"
#include "core/tags/tag_charts.h"
#include "core/tags/tag_methods.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;

// Thin wrapper so the tests call the shared runner without qualification.
CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }

// Reads the tag file's bytes, detects its layout from those same bytes and parses them, giving the
// records the core fits run on for comparison with the CLI.
std::vector<tags::TagRecord> records(const std::string& name) {
  const std::string bytes = read_import_file(test_data(name));
  return tags::read_tag_data(bytes, tags::detect_tag_settings(bytes)).records;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MarcadoCli, FabensJsonCarriesTheCoreNumbers) {
  const CliResult r = run({"marcado", test_data("tag_dias.csv"), "--metodo", "fabens", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The core Fabens fit on the same records is the reference; its numbers go through the JSON
  // writer's own num so the digits match exactly.
  const tags::TagFit f = tags::fabens(records("tag_dias.csv"));
  using cli::json::num;
  // The test relies on every standard error and interval end being present for this file; the head
  // is compared as a prefix that stops inside the profile interval.
  const std::string head =
      "{\"metodo\": \"fabens\", \"n\": 16, \"omitidos\": [], \"incrementos_negativos\": 0, \"linf\": " +
      num(f.linf.value) + ", \"k\": " + num(f.k.value) + ", \"ee\": {\"linf\": " + num(*f.linf.se) +
      ", \"k\": " + num(*f.k.se) + "}, \"ic\": {\"linf\": [" + num(*f.linf.wald.lo) + ", " + num(*f.linf.wald.hi) +
      "], \"k\": [" + num(*f.k.wald.lo) + ", " + num(*f.k.wald.hi) +
      "]}, \"nivel\": 0.95, \"convergencia\": true, \"mensaje\": null, \"ic_perfil\": {\"linf\": [" +
      num(*f.linf.profile.lo) + ", " + num(*f.linf.profile.hi) + "]";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
}

TEST(MarcadoCli, RunawayGivesNoEstimateAndAWarning) {
  const std::string file = test_data("tag_lineal.csv");
  const CliResult r = run({"marcado", file, "--metodo", "fabens", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A Fabens fit with no finite optimum reports null for both estimates and their errors, gives
  // the reason in "mensaje" and repeats it on standard error, still with status 0.
  EXPECT_TRUE(has(r.out, "\"linf\": null, \"k\": null, \"ee\": {\"linf\": null, \"k\": null}")) << r.out;
  EXPECT_TRUE(has(r.out, "\"mensaje\": \"Los mínimos cuadrados de Fabens no tienen óptimo finito")) << r.out;
  EXPECT_TRUE(has(r.err, "no tienen óptimo finito")) << r.err;
  // The same run under --estricto exits 3, so the message counts as a warning.
  EXPECT_EQ(run({"marcado", file, "--metodo", "fabens", "--estricto"}).status, 3);
}

TEST(MarcadoCli, GrotagFieldsAndLeftOutLines) {
  const CliResult r = run({"marcado", test_data("tag_fechas.tsv"), "--metodo", "grotag", "--alfa", "30", "--beta", "50",
                           "--variabilidad", "--error-medida", "--estacional", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The core fit needs the options the command line gives, alfa 30 and beta 50 among them, for its
  // parameter values to match the JSON.
  tags::GrotagOptions o{30.0, 50.0, true, true, false, false, true};
  const tags::TagFit f = tags::grotag(records("tag_fechas.tsv"), o);
  using cli::json::num;
  EXPECT_TRUE(has(r.out, "\"omitidos\": [63, 64], \"incrementos_negativos\": 1")) << r.out;
  EXPECT_TRUE(has(r.out, "\"alfa\": 30, \"beta\": 50, \"g_alfa\": " + num(*f.grotag->value("g_alfa")) +
                             ", \"g_beta\": " + num(*f.grotag->value("g_beta")) +
                             ", \"nu\": " + num(*f.grotag->value("nu")) + ", \"s\": " + num(*f.grotag->value("s")) +
                             ", \"m\": null, \"p\": null, \"u\": " + num(*f.grotag->value("u")) +
                             ", \"w\": " + num(*f.grotag->value("w"))))
      << r.out;
  EXPECT_TRUE(has(r.out, "\"menos_log_verosimilitud\": " + num(f.grotag->neg_log_likelihood) +
                             ", \"aic\": " + num(f.grotag->aic) + "}"))
      << r.out;
  EXPECT_TRUE(has(r.err, "líneas 63, 64")) << r.err;
}

TEST(MarcadoCli, TextCsvAndPictures) {
  const fs::path dir = testing::temp_dir("nalvi_marcado_cli");
  const CliResult r =
      run({"marcado", test_data("tag_dias.csv"), "--metodo", "gulland-holt", "--csv", (dir / "r.csv").string(), "--png",
           (dir / "g.png").string(), "--svg", (dir / "g.svg").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Método: gulland-holt\nRecapturas: 16\nIncrementos negativos: 0\nL_inf: 68.4659\n")) << r.out;
  const std::string csv = testing::slurp(dir / "r.csv");
  // The CSV rows end in \r\n, and the first data row has 2 in its linea column, right after the
  // header.
  EXPECT_TRUE(
      has(csv, "linea,talla_marcado,talla_recaptura,tiempo_libertad,incremento_esperado,residuo\r\n2,40.8,53.3,"))
      << csv;
  QImage png;
  ASSERT_TRUE(png.load(QString::fromStdString((dir / "g.png").string())));
  // The PNG has the chart module's fixed size, and an exact-colour scan must find both the line's
  // red and the points' blue.
  EXPECT_EQ(png.width(), tags::kTagChartWidth);
  EXPECT_EQ(png.height(), tags::kTagChartHeight);
  // Some pixel of the picture is the fitted line's red, some the points' blue.
  bool red = false, blue = false;
  for (int y = 0; y < png.height(); ++y) {
    for (int x = 0; x < png.width(); ++x) {
      const QColor c = png.pixelColor(x, y);
      red = red || (c.red() == 200 && c.green() == 40 && c.blue() == 40);
      blue = blue || (c.red() == 40 && c.green() == 70 && c.blue() == 140);
    }
  }
  EXPECT_TRUE(red && blue);
  EXPECT_TRUE(has(testing::slurp(dir / "g.svg"), "<svg"));
  fs::remove_all(dir);
}

TEST(MarcadoCli, Refusals) {
  const std::string file = test_data("tag_dias.csv");
  // A case pairs a command line with its exit status and a piece of the message: status 2 for the
  // missing --metodo, 1 for the refused values.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Grotag's --estacional needs dates, which tag_dias.csv does not give, and --alfa without --beta
  // is refused.
  const Case cases[] = {
      {{"marcado", file}, 2, "falta la opción --metodo"},
      {{"marcado", file, "--metodo", "bertalanffy"}, 1, "Valor no válido para --metodo: \"bertalanffy\"\n"},
      {{"marcado", file, "--metodo", "grotag", "--estacional"}, 1, "necesita las fechas"},
      {{"marcado", file, "--metodo", "grotag", "--alfa", "40"}, 1, "--alfa y --beta se dan juntas."},
      {{"marcado", file, "--metodo", "fabens", "--unidad", "horas"}, 1, "Valor no válido para --unidad"},
  };
  // Besides the status, each case needs its message somewhere in standard error and nothing on
  // standard output.
  for (const Case& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace nalvi
