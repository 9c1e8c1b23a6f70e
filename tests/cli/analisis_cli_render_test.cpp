// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli sugerir and analisis: the same numbers as the core, the JSON
// fields in the documented order, the CSV file and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/analysis/fit_analysis.h"
#include "core/analysis/start_values.h"
#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

using testing::CliResult;

// Runs nalvi-cli with these arguments and gives back its exit status and what it wrote to standard
// output and standard error.
CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }

// EXPECT_EQ does not stop the test, so on a failed load the test is marked failed and the
// workspace is still returned.
Workspace load(const std::string& name) {
  Workspace s;
  EXPECT_EQ(load_data_file(s, test_data(name)), LoadResult::Loaded);
  return s;
}

// Keys appear in this order in the text.
void expect_in_order(const std::string& text, const std::vector<std::string>& pieces) {
  // Each search starts just past the previous match, so a piece that appears only earlier counts
  // as out of order: in "a b c" with pieces {"b", "a"}, "b" is found at 2, then "a" is searched
  // from 3 and not found.
  std::size_t at = 0;
  for (const std::string& p : pieces) {
    const std::size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << p;
    at = found + p.size();
  }
}

// The weighted suggestion computed by the core must come out as exactly one JSON line, its three
// values printed with shortest_text, the three box texts and an empty "omitidas" list; without
// --json the output is one "name: text" line per parameter.
TEST(SugerirCli, PrintsTheSuggestionAndTheTextsOfTheBoxes) {
  const analysis::Suggestion sug = analysis::suggest_start(analysis::make_sample(load("real/cabezon_agg.csv"), true));
  const auto texts = analysis::suggestion_texts(sug);
  const CliResult j = run({"sugerir", test_data("real/cabezon_agg.csv"), "--ponderado", "--json"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out, "{\"linf\": " + shortest_text(sug.b(0)) + ", \"k\": " + shortest_text(sug.b(1)) +
                       ", \"t0\": " + shortest_text(sug.b(2)) + ", \"textos\": [\"" + texts[0] + "\", \"" + texts[1] +
                       "\", \"" + texts[2] + "\"], \"omitidas\": []}\n");
  const CliResult t = run({"sugerir", test_data("real/cabezon_agg.csv"), "--ponderado"});
  EXPECT_EQ(t.out, "L_inf: " + texts[0] + "\nk: " + texts[1] + "\nt0: " + texts[2] + "\n");
}

// The core runs with the same 40 bootstrap resamples and seed 3 as the command line, so the
// bootstrap failures and interval ends can be compared exactly.
TEST(AnalisisCli, JsonCarriesTheCoreNumbersInTheDocumentedFields) {
  analysis::AnalysisOptions options;
  options.bootstrap = 40;
  options.seed = 3;
  const analysis::AnalysisResult r = analysis::analyse(load("real/croaker2_agg.csv"), options);
  const std::string file = test_data("real/croaker2_agg.csv");
  const CliResult c = run({"analisis", file, "--bootstrap", "40", "--semilla", "3", "--json"});
  ASSERT_EQ(c.status, 0) << c.err;
  const auto n = [](double v) { return shortest_text(v); };
  // Only these fragments are checked, each after the one before, so other fields may sit between
  // them; every number is formatted with shortest_text, as the command line formats it.
  expect_in_order(
      c.out,
      {"{\"archivo\": " + cli::json::str(file), "\"modo\": \"no ponderado\"", "\"n\": 10", "\"filas\": 10",
       "\"comprobaciones\": [{\"codigo\": \"talla_decreciente\"", "\"filas\": [9, 10]}]",
       "\"sugeridos\": {\"linf\": " + n(r.suggestion.b(0)), "\"marquardt\": {\"linf\": " + n(r.marquardt.b(0)),
       "\"convergencia\": \"si\"}",
       "\"optimo\": {\"linf\": " + n(r.b(0)) + ", \"k\": " + n(r.b(1)) + ", \"t0\": " + n(r.b(2)) +
           ", \"ssq\": " + n(r.ssq) + ", \"s2\": " + n(r.s2) + ", \"convergencia\": true}",
       "\"error_estandar\": [" + n(r.se(0)), "\"varcov\": [[", "\"correlacion\": [[1, ", "\"nivel\": 0.95",
       "\"ic_wald\": [[" + n(*r.wald[0].lo),
       // No upper end for L_inf, no lower end for K.
       "\"ic_perfil\": [[" + n(*r.profile[0].lo) + ", null], [null, " + n(*r.profile[1].hi) + "]",
       "\"bootstrap\": {\"n\": 40, \"semilla\": 3, \"fallidos\": " + std::to_string(r.bootstrap->failed) +
           ", \"ic\": [[" + n(*r.bootstrap->interval[0].lo),
       "\"multiinicio\": {\"arranques\": ", "\"minimos\": [{\"linf\": ", "\"veces\": ",
       "\"r2_centrado\": " + n(r.r2_centred), "\"r2_no_centrado\": ", "\"s\": ", "\"aic\": " + n(r.aic),
       "\"aicc\": ", "\"phi_prima\": ", "\"t95\": ", "\"rachas\": {\"n_pos\": 6, \"n_neg\": 4, \"rachas\": 5, \"z\": ",
       "\"p\": ", "\"residuos_por_edad\": [{\"edad\": 1, \"n\": 1, \"media\": ",
       "\"banda\": [{\"t\": 1, \"l\": " + n(r.band[0].l) + ", \"ic_inf\": ", "\"ip_sup\": ", "}]}\n"});
  // The text gives the same analysis in words, the missing ends as such.
  const CliResult t = run({"analisis", file, "--bootstrap", "0"});
  ASSERT_EQ(t.status, 0);
  // In the text a profile interval without an upper end is written "sin límite".
  EXPECT_NE(t.out.find("perfil [385.6411; sin límite]"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("Prueba de rachas: 6 positivos, 4 negativos, 5 rachas"), std::string::npos);
  // With no bootstrap resamples the JSON keeps the "bootstrap" key with the value null.
  const CliResult none = run({"analisis", file, "--bootstrap", "0", "--json"});
  EXPECT_NE(none.out.find("\"bootstrap\": null"), std::string::npos);
}

TEST(AnalisisCli, WritesTheCsvOnlyWhenTheAnalysisSucceeds) {
  // The process id in the directory name keeps runs of this test in separate processes from
  // sharing the CSV file.
  const fs::path dir = fs::temp_directory_path() / ("nalvi_analisis_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string csv = (dir / "tabla.csv").string();
  const CliResult ok = run({"analisis", test_data("nl_perca.csv"), "--bootstrap", "0", "--csv", csv});
  ASSERT_EQ(ok.status, 0) << ok.err;
  std::ifstream in(csv);
  std::string header, linf;
  std::getline(in, header);
  std::getline(in, linf);
  EXPECT_EQ(header,
            "parametro,estimacion,error_estandar,wald_inf,wald_sup,perfil_inf,perfil_sup,bootstrap_inf,"
            "bootstrap_sup");
  // rfind with position 0 only matches at the start, so this checks the first data row begins with
  // L_inf and its estimate.
  EXPECT_EQ(linf.rfind("L_inf,39.70507", 0), 0u) << linf;
  // A two-column file cannot be weighted: refused, the old table left alone.
  const CliResult bad = run({"analisis", test_data("nl_perca.csv"), "--ponderado", "--csv", csv});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("frecuencias"), std::string::npos);
  // The only newline in the error is its last character, so the refusal is a single line.
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1);
  // The CSV from the successful run is still there after the refused run.
  EXPECT_TRUE(fs::exists(csv));
  EXPECT_FALSE(fs::exists(csv + ".tmp"));
  fs::remove_all(dir);
}

// A value out of range or unreadable exits 1 and quotes that value on standard error; an option
// that needs a path or a value but gets none exits 2; no case prints anything on standard output.
TEST(AnalisisCli, RefusesBadValuesQuotingThem) {
  struct Case {
    std::vector<std::string> extra;
    int status;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {{"--nivel", "1.5"}, 1, "\"1.5\""},
      {{"--nivel", "noventa"}, 1, "\"noventa\""},
      {{"--bootstrap", "-3"}, 1, "\"-3\""},
      {{"--semilla", "1e3"}, 1, "\"1e3\""},
      {{"--iniciales", "500", "1", "x"}, 1, "\"x\""},
      {{"--png"}, 2, ""},
      {{"--nivel"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"analisis", test_data("nl_perca.csv")};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CliResult r = run(args);
    // The first extra argument names the option when a case fails.
    EXPECT_EQ(r.status, c.status) << c.extra[0];
    EXPECT_EQ(r.out, "");
    // Cases with status 2 carry an empty quoted text, so their error is not searched.
    if (!c.quoted.empty()) {
      EXPECT_NE(r.err.find(c.quoted), std::string::npos) << r.err;
    }
  }
  // Typed numbers read as the windows read them: a decimal comma is a point.
  EXPECT_EQ(run({"analisis", test_data("nl_perca.csv"), "--nivel", " 0,9 ", "--bootstrap", "0"}).status, 0);
}

}  // namespace
}  // namespace nalvi
