// nalvi-cli comparar: the JSON fields and numbers of the core comparison, the
// results file, the chart files and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
#include "core/data/data_file.h"
#include "core/groups/group_comparison.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

using testing::CliResult;
using testing::slurp;

CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }
fs::path temp_dir() { return testing::temp_dir("nalvi_comparar_cli"); }

groups::GroupComparison core(const std::string& a, const std::string& b) {
  Workspace sa, sb;
  load_data_file(sa, test_data(a));
  load_data_file(sb, test_data(b));
  groups::CompareOptions o;
  o.names = {fs::path(a).stem().string(), fs::path(b).stem().string()};
  return groups::compare_groups(sa, sb, o);
}

std::string vec(const analysis::Vec3& v) {
  return "[" + cli::json::num(v(0)) + ", " + cli::json::num(v(1)) + ", " + cli::json::num(v(2)) + "]";
}

TEST(CompararCli, JsonCarriesTheCoreNumbers) {
  const CliResult r = run({"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const groups::GroupComparison c = core("grp_linf_a.csv", "grp_linf_b.csv");
  std::string expected_head = "{\"grupos\": [\"grp_linf_a\", \"grp_linf_b\"], \"n\": [20, 20], \"general\": {\"a\": " +
                              vec(c.general.a) + ", \"b\": " + vec(c.general.b) +
                              ", \"ssq\": " + cli::json::num(c.general.ssq) + "}, \"hipotesis\": {";
  EXPECT_EQ(r.out.substr(0, expected_head.size()), expected_head);
  for (int h = 0; h < groups::kHypotheses; ++h) {
    const groups::HypothesisTest& t = c.tests[h];
    const std::string entry = "\"" + std::string(groups::hypothesis_key(h)) + "\": {\"ssq\": " +
                              cli::json::num(t.fit.ssq) + ", \"gl\": " + std::to_string(t.q) +
                              ", \"chi2\": " + cli::json::num(t.chi2) + ", \"p_chi2\": " + cli::json::num(t.p_chi2) +
                              ", \"f\": " + cli::json::num(t.f) + ", \"p_f\": " + cli::json::num(t.p_f) +
                              ", \"parametros\": {\"a\": " + vec(t.fit.a) + ", \"b\": " + vec(t.fit.b) + "}}";
    EXPECT_NE(r.out.find(entry), std::string::npos) << groups::hypothesis_key(h) << "\n" << r.out;
  }
  EXPECT_NE(r.out.find("\"lectura\": " + cli::json::str(c.reading) + "}\n"), std::string::npos);
  // One object on one line, hypotheses in their order.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\"linf\".*\"k\".*\"t0\".*\"todos\"")));
}

TEST(CompararCli, WritesTheResultsAndTheCharts) {
  const fs::path dir = temp_dir();
  const fs::path csv = dir / "r.csv", png = dir / "g.png", svg = dir / "g.svg";
  const CliResult r = run({"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv"), "--nivel", "0,9",
                           "--csv", csv.string(), "--png", png.string(), "--escala", "2", "--svg", svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Al nivel de confianza 0.9 (prueba F)"), std::string::npos) << r.out;
  const std::string table = slurp(csv);
  // Separated by commas, as --help says (--csv-excel writes semicolons).
  EXPECT_EQ(table.rfind("Modelo,Grupo,L_inf,EE L_inf,", 0), 0u) << table;
  EXPECT_NE(table.find("\r\nCurva común,grp_igual_a,"), std::string::npos);
  EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
  EXPECT_NE(slurp(svg).find("<svg"), std::string::npos);
  fs::remove_all(dir);
}

TEST(CompararCli, Refusals) {
  const fs::path dir = temp_dir();
  const fs::path out = dir / "nada.csv";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // start of the message
  } cases[] = {
      {{"comparar", test_data("grp_linf_a.csv")}, 2, "nalvi-cli: falta el segundo ARCHIVO"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), test_data("grp_linf_b.csv")},
       2,
       "nalvi-cli: argumento de más"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--ponderado", "--csv", out.string()},
       1,
       "El grupo «grp_linf_a» no tiene frecuencias"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--nivel", "95", "--csv", out.string()},
       1,
       "El nivel de confianza «95» no es un número entre 0 y 1"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("data_corto.csv"), "--csv", out.string()},
       1,
       "No hay datos suficientes"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("no_existe.csv")}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
