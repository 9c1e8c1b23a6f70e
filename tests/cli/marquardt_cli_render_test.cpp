// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli marquardt: the report exactly as the window's box receives it,
// the grids and R-squared, JSON, the growth-curve bitmap and the refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "render/bmp_file.h"
#include "core/charts/growth_chart.h"
#include "render/image_canvas.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "core/nonlinear/fit_statistics.h"
#include "core/nonlinear/marquardt.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

using testing::CliResult;

// Forwards to testing::run_cli; the vector is taken by value so each call site can pass a braced
// list and have it moved on.
CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }

// Reads the whole file in binary mode, so the "\r\n" pairs the reports carry arrive byte for byte
// for comparison.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

fs::path temp_dir() {
  // The process id in the folder name keeps concurrent test processes apart; create_directories
  // does not fail when the folder already exists, and each test removes it when done.
  const fs::path dir = fs::temp_directory_path() / ("nalvi_marq_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// The run of the window's "Realizar", from the core.
struct Expected {
  std::string report;
  ResultadoMarquardt fit;
  EstadisticasAjuste st;
  // The exact text the view received through set_r2, compared verbatim with the "R-Cuadrada: "
  // line the CLI prints.
  std::string r2;
};

// A StatsView that drops every grid cell and keeps only the R² text; the expected grids are
// rebuilt from the EstadisticasAjuste values instead.
class Sink : public StatsView {
 public:
  void set_cell(int, int, int, const std::string&) override {}
  void set_r2(const std::string& t) override { r2 = t; }
  std::string r2;
};

// Replays the fit in-process: loads the file into a fresh Workspace, runs ajuste_marquardt with
// the fixed arguments 500, 1 and 0.1, then lets escribir_resultados fill the view and append to
// the same sink, so the report is read only after both have written.
Expected expected(const std::string& file, Modo modo) {
  Workspace s;
  load_data_file(s, file);
  StringSink report;
  Expected e;
  e.fit = ajuste_marquardt(s, modo, 500, 1, 0.1, report);
  Sink view;
  e.st = escribir_resultados(s, e.fit, view, report);
  e.report = report.text();
  e.r2 = view.r2;
  return e;
}

// Four fixed decimals, the form the grid cells take; the correlation diagonal is therefore the
// literal "1.0000" below.
std::string F(double x) { return format_fixed(x, 4); }

TEST(MarquardtCli, PrintsTheReportThenTheGridsAndRSquared) {
  const Expected e = expected(test_data("nl_perca_agg.csv"), Modo::Ponderado);
  const CliResult r = run({"marquardt", test_data("nl_perca_agg.csv"), "--ponderado"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The CLI output must begin with the core's report exactly; only what follows it is compared
  // with the grids.
  ASSERT_EQ(r.out.substr(0, e.report.size()), e.report);
  const auto& b = e.fit.b;
  const auto& st = e.st;
  // Both matrices are written as lower triangles, row i holding columns 0..i, and each ends with a
  // newline; the correlation diagonal is not taken from st.r.
  const std::string grids =
      "Estimación de Parámetros\n"
      "\tParámetros\tError Estandar\n"
      "L_inf\t" +
      F(b[0]) + "\t" + F(st.se[0]) + "\n" + "k\t" + F(b[1]) + "\t" + F(st.se[1]) + "\n" + "t0\t" + F(b[2]) + "\t" +
      F(st.se[2]) + "\n" + "Matriz de Varianza-Covarianza\n" + F(st.v[0][0]) + "\n" + F(st.v[1][0]) + "\t" +
      F(st.v[1][1]) + "\n" + F(st.v[2][0]) + "\t" + F(st.v[2][1]) + "\t" + F(st.v[2][2]) + "\n" +
      "Matriz de Correlaciones\n" + "1.0000\n" + F(st.r[1][0]) + "\t1.0000\n" + F(st.r[2][0]) + "\t" + F(st.r[2][1]) +
      "\t1.0000\n" + "R-Cuadrada: " + e.r2 + "\n" +
      // The centred R² was added after R-Cuadrada, so the two read apart.
      "R-Cuadrada centrada: " + r2_centrada_text(e.fit) + "\n";
  EXPECT_EQ(r.out.substr(e.report.size()), grids);
  // Weighted mode counts the fish behind the means, not the rows: 8 aggregated rows give n = 68.
  EXPECT_EQ(e.fit.n, 68u);  // the fish behind the 8 means
}

TEST(MarquardtCli, MeansWeightedByTheirCountsGiveTheEstimatesOfTheIndividualFish) {
  const CliResult agg = run({"marquardt", test_data("nl_perca_agg.csv"), "--ponderado", "--json"});
  const CliResult fish = run({"marquardt", test_data("nl_perca.csv"), "--json"});
  ASSERT_EQ(agg.status, 0) << agg.err;
  ASSERT_EQ(fish.status, 0) << fish.err;
  // Cuts the JSON from the "parametros" key up to "varcov", which holds the parameter cells and
  // nothing of the matrices.
  const auto estimates = [](const std::string& json) {
    const auto start = json.find("\"parametros\": ");
    return json.substr(start, json.find("\"varcov\"", start) - start);
  };
  // Both start [["L_inf", "39.7051", ...: equal estimates; the standard errors differ
  // because the means hide the spread within each age.
  const std::string a = estimates(agg.out), f = estimates(fish.out);
  for (const char* name : {"\"L_inf\", ", "\"k\", ", "\"t0\", "}) {
    const auto pa = a.find(name), pf = f.find(name);
    ASSERT_NE(pa, std::string::npos);
    // Compares the name plus the next 11 characters, which cover a quoted estimate and its
    // separator, e.g. "\"39.7051\", " is 11 characters; the standard error that follows is left
    // out.
    EXPECT_EQ(a.substr(pa, std::strlen(name) + 11), f.substr(pf, std::strlen(name) + 11));
  }
}

TEST(MarquardtCli, JsonCarriesEveryFieldAndTheExactReport) {
  const Expected e = expected(test_data("nl_perca.csv"), Modo::NoPonderado);
  const CliResult r = run({"marquardt", test_data("nl_perca.csv"), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& j = r.out;
  // rfind with position 0 is a prefix test: the object must open with the mode and n, in that
  // order.
  EXPECT_EQ(j.rfind("{\"modo\": \"no ponderado\", \"n\": 68, ", 0), 0u) << j.substr(0, 80);
  // Raw numbers use shortest_text, while the "celdas" section repeats them as the four-decimal
  // strings of the grids.
  EXPECT_NE(j.find("\"linf\": " + shortest_text(e.fit.b[0]) + ", \"k\": " + shortest_text(e.fit.b[1]) +
                   ", \"t0\": " + shortest_text(e.fit.b[2]) + ", \"ssq\": " + shortest_text(e.fit.ssq) + ", "),
            std::string::npos);
  EXPECT_NE(j.find("\"error_estandar\": [" + shortest_text(e.st.se[0]) + ", "), std::string::npos);
  EXPECT_NE(j.find("\"varcov\": [[" + shortest_text(e.st.v[0][0]) + "], [" + shortest_text(e.st.v[1][0]) + ", "),
            std::string::npos);
  EXPECT_NE(j.find("\"correlacion\": [[1], ["), std::string::npos);
  EXPECT_NE(j.find("\"r2\": " + shortest_text(e.st.r2) + ", \"r2_texto\": \"" + e.r2 +
                   "\", \"r2_centrado\": " + shortest_text(*r2_centrada(e.fit)) + ", "),
            std::string::npos);
  EXPECT_NE(j.find("\"celdas\": {\"parametros\": [[\"L_inf\", \"" + F(e.fit.b[0]) + "\", \"" + F(e.st.se[0]) +
                   "\"], [\"k\", "),
            std::string::npos);
  EXPECT_NE(j.find("\"correlacion\": [[\"1.0000\"], [\""), std::string::npos);
  // The report, JSON-escaped, is the last large field, and the object closes with a newline right
  // after the empty lists.
  EXPECT_NE(j.find("\"informe\": " + cli::json::str(e.report) +
                   ", \"convergencia\": \"si\", \"avisos\": [], \"omitidas\": []}\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");
  // The report contains CRLF, so the JSON string must carry escaped carriage returns rather than
  // lose them.
  EXPECT_NE(e.report.find("\r\n"), std::string::npos);
}

TEST(MarquardtCli, SavesTheChartOfGraficoFromTheRoundedEstimates) {
  const fs::path dir = temp_dir();
  const fs::path out = dir / "curva.bmp";
  const CliResult r = run({"marquardt", test_data("nl_perca.csv"), "--bmp", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Expected e = expected(test_data("nl_perca.csv"), Modo::NoPonderado);
  Workspace s;
  load_data_file(s, test_data("nl_perca.csv"));
  ensure_gui_application();
  ImageCanvas canvas(kGrowthChartWidth, kGrowthChartHeight);
  // The chart is drawn from the estimates rounded to their four-decimal text and parsed back with
  // Val, so byte equality requires the CLI to round the same way before drawing.
  draw_growth_chart(canvas, s, Val(F(e.fit.b[0])), Val(F(e.fit.b[1])), Val(F(e.fit.b[2])));
  const QByteArray want = bmp_bytes(canvas.Image());
  EXPECT_EQ(slurp(out), std::string(want.constData(), static_cast<std::size_t>(want.size())));
  fs::remove_all(dir);
}

// A fit that stopped at its limits or describes no growth prints its results
// unchanged, exits 0 and puts its warning on standard error.
TEST(MarquardtCli, UntrustworthyFitsPrintTheirResultsAndWarnOnStandardError) {
  // lines is the number of warning lines expected on standard error, counted by newlines.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* convergencia;
    std::string warning_start;
    long lines;
  } cases[] = {
      {"interrupted", {"marquardt", test_data("nl_exact.csv")}, "interrumpido", "El ajuste no convergió: ", 1},
      // A falling curve, flat over the observed ages: no growth, and K and t0 not determined.
      {"no growth",
       {"marquardt", test_data("gc_croaker2_agg.csv"), "--iniciales", "100", "0,1", "-1"},
       "si",
       "Las estimaciones no describen crecimiento (L_inf = ",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("R-Cuadrada: "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.rfind(c.warning_start, 0), 0u) << r.err;
    // One newline per warning: the interrupted fit has one, the no-growth case two.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << r.err;

    std::vector<std::string> json_args = c.args;
    json_args.push_back("--json");
    const CliResult j = run(json_args);
    EXPECT_EQ(j.status, 0);
    // The JSON run must print the same warnings on standard error, not only inside "avisos".
    EXPECT_EQ(j.err, r.err);
    std::string avisos;
    std::istringstream lines(r.err);
    // Joins each standard-error line, JSON-escaped, with ", ", giving the exact contents of the
    // "avisos" array in the same order.
    for (std::string line; std::getline(lines, line);) avisos += (avisos.empty() ? "" : ", ") + cli::json::str(line);
    EXPECT_NE(j.out.find(std::string("\"convergencia\": \"") + c.convergencia + "\", \"avisos\": [" + avisos +
                         "], \"omitidas\": []}\n"),
              std::string::npos)
        << j.out;
  }
  // Runs the no-growth case again to check that the warning quotes the negative K estimate.
  const CliResult negative = run(cases[1].args);
  EXPECT_NE(negative.err.find("K = -6.61"), std::string::npos) << negative.err;
}

// The fit and its report stand on their own; only the chart fails.
TEST(MarquardtCli, AChartThatCannotBeDrawnLeavesTheResultsPrinted) {
  const fs::path dir = temp_dir();
  const fs::path out = dir / "ancho.bmp";
  const CliResult r = run({"marquardt", test_data("nl_wide_ages.csv"), "--bmp", out.string()});
  // Status 1 although the results were printed: only the chart failed.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("R-Cuadrada: "), std::string::npos) << r.out;
  EXPECT_EQ(r.err,
            "Las edades abarcan 39999 unidades (de 1 a 40000): es un intervalo demasiado amplio para el gráfico, "
            "que admite menos de 32767.\n");
  // The refused chart leaves no file, not even a partial one.
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

TEST(MarquardtCli, RefusalsWriteOneLineAndNothingElse) {
  const fs::path dir = temp_dir();
  const fs::path out = dir / "no.bmp";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"marquardt", test_data("nl_perca.csv"), "--ponderado", "--bmp", out.string()},
       1,
       "Los datos no tienen frecuencias: --ponderado necesita un archivo de tres columnas.\n"},
      // Read as the boxes are read: whole or refused, and never 0.
      {{"marquardt", test_data("nl_perca.csv"), "--iniciales", "40", "abc", "0.1", "--bmp", out.string()},
       1,
       "K: «abc» no es un número.\n"},
      {{"marquardt", test_data("nl_perca.csv"), "--iniciales", "40", "0,3x", "0.1"}, 1, "K: «0,3x» no es un número.\n"},
      {{"marquardt", test_data("nl_perca.csv"), "--iniciales", "40", "0,3", "0", "--bmp", out.string()},
       1,
       "El valor inicial de t0 no puede ser 0: el ajuste usa un paso proporcional a cada parámetro. "
       "Pruebe -0.1 o 0.1.\n"},
      {{"marquardt", test_data("nl_perca.csv"), "--iniciales", "40", "0.3"}, 2, ""},
  };
  for (const Case& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only status-1 refusals have a fixed single-line message to compare.
    if (c.status == 1) {
      EXPECT_EQ(r.err, c.err);
    }
    // None of the refusals creates the bitmap, even where --bmp was given.
    EXPECT_FALSE(fs::exists(out));
  }
  fs::remove_all(dir);
}

TEST(MarquardtCli, TheExecutableWritesCarriageReturnsInTheReport) {
  const fs::path dir = temp_dir();
  // The paths are single-quoted for the shell, and standard output goes straight to a file, so the
  // bytes are those the executable itself wrote.
  const std::string cmd = std::string(NALVI_CLI_EXE) + " marquardt '" + test_data("nl_perca_agg.csv") +
                          "' --ponderado --iniciales 40 0.3 -0.2 >'" + (dir / "out").string() + "'";
  const int raw = std::system(cmd.c_str());
  // A run killed by a signal fails here rather than producing a misleading exit status.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string text = slurp(dir / "out");
  // The report opens with the initial sum of squares, padded with spaces, before any iteration.
  EXPECT_EQ(text.rfind("Suma de Cuadrados Inicial =           ", 0), 0u);
  EXPECT_NE(text.find("ITERACION      1\r\nParámetros ....\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nTabla de Residuos \r\n"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
