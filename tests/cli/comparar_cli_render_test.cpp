// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli comparar and estratos: the JSON fields and numbers of the core
// comparison, groups from files or from one column, the results file, the
// chart files and the refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
#include "core/groups/group_table.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

using testing::CliResult;
using testing::slurp;

// Runs nalvi-cli with these arguments and gives back its exit status and both outputs.
CliResult run(std::vector<std::string> args) { return testing::run_cli(std::move(args)); }
// A scratch directory from the test support, under this prefix.
fs::path temp_dir() { return testing::temp_dir("nalvi_comparar_cli"); }

// The group is named after the file's stem, so "grp_linf_a.csv" becomes "grp_linf_a", the name the
// command line gives a group read from that file; the load result is not checked here.
groups::GroupData group(const std::string& file) {
  Workspace s;
  load_data_file(s, test_data(file));
  return groups::group_from(s, fs::path(file).stem().string(), false);
}

// The core comparison of two groups with default options, the same analysis the command line runs
// when given just the two files.
groups::GroupAnalysis core(const std::string& a, const std::string& b) {
  return groups::analyse_groups({group(a), group(b)}, {});
}

// Writes a three-value parameter vector as a JSON array with the command line's number format.
std::string vec(const groups::Params& v) {
  return "[" + cli::json::num(v[0]) + ", " + cli::json::num(v[1]) + ", " + cli::json::num(v[2]) + "]";
}

TEST(CompararCli, JsonCarriesTheCoreNumbers) {
  const CliResult r = run({"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const groups::GroupAnalysis c = core("grp_linf_a.csv", "grp_linf_b.csv");
  const groups::SharedModel& g = c.models[0];
  // models[0] is the general model: a and b hold one parameter vector per group, and total is its
  // sum of squares; the output must begin with exactly these fields, then open the hypotheses
  // object.
  std::string expected_head =
      "{\"grupos\": [\"grp_linf_a\", \"grp_linf_b\"], \"n\": [20, 20], \"general\": {\"a\": " + vec(g.params[0]) +
      ", \"b\": " + vec(g.params[1]) + ", \"ssq\": " + cli::json::num(g.total) + "}, \"hipotesis\": {";
  EXPECT_EQ(r.out.substr(0, expected_head.size()), expected_head);
  const std::pair<const char*, unsigned> hypotheses[] = {{"linf", 1}, {"k", 2}, {"t0", 4}, {"todos", 7}};
  for (const auto& [key, mask] : hypotheses) {
    const groups::SharedModel& m = c.models[mask];
    // With a common variance each hypothesis carries its test against the general model, and f and
    // p_f are dereferenced because here they must be present.
    const groups::LrTest& t = *m.against_general;
    const std::string entry = "\"" + std::string(key) + "\": {\"ssq\": " + cli::json::num(m.total) +
                              ", \"gl\": " + std::to_string(t.df) + ", \"chi2\": " + cli::json::num(t.chi2) +
                              ", \"p_chi2\": " + cli::json::num(t.p_chi2) + ", \"f\": " + cli::json::num(*t.f) +
                              ", \"p_f\": " + cli::json::num(*t.p_f) + ", \"parametros\": {\"a\": " + vec(m.params[0]) +
                              ", \"b\": " + vec(m.params[1]) + "}}";
    EXPECT_NE(r.out.find(entry), std::string::npos) << key << "\n" << r.out;
  }
  // The reading is the last field: it closes the object and the line.
  EXPECT_NE(r.out.find("\"lectura\": " + cli::json::str(c.reading) + "}\n"), std::string::npos);
  // One object on one line, hypotheses in their order, then the fields of any
  // number of groups.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\"linf\".*\"k\".*\"t0\".*\"todos\"")));
  for (const char* field :
       {"\"varianza\": \"comun\"", "\"modelo\": \"vb\"",
        "\"modelos\": [{\"compartidos\": [], \"ssq\": ", "\"compartidos\": [\"linf\", \"k\"]",
        "\"por_grupo\": [{\"grupo\": \"grp_linf_a\"", "\"igualdad_varianzas\": {\"chi2\": ", "\"pares\": []"}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field;
  }
  // Exactly one newline in the whole output, so the JSON object is a single line.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

// The level is given with a decimal comma and the PNG with scale 2; the text must show the level
// as 0.9.
TEST(CompararCli, WritesTheResultsAndTheCharts) {
  const fs::path dir = temp_dir();
  const fs::path csv = dir / "r.csv", png = dir / "g.png", svg = dir / "g.svg";
  const CliResult r = run({"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv"), "--nivel", "0,9",
                           "--csv", csv.string(), "--png", png.string(), "--escala", "2", "--svg", svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Al nivel de confianza 0.9 (prueba F, una varianza"), std::string::npos) << r.out;
  const std::string table = slurp(csv);
  // Separated by commas, as --help says (--csv-excel writes semicolons).
  EXPECT_EQ(table.rfind("Modelo,Grupo,L_inf,EE L_inf,", 0), 0u) << table;
  // Rows end in CRLF, as in "\r\nCurva común".
  EXPECT_NE(table.find("\r\nCurva común,grp_igual_a,"), std::string::npos);
  // A PNG file starts with a byte followed by "PNG", so bytes 1 to 3 identify it.
  EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
  EXPECT_NE(slurp(svg).find("<svg"), std::string::npos);
  fs::remove_all(dir);
}

// Each case gives the start of the expected standard error; mistakes in the command line itself
// exit 2 with the "nalvi-cli:" prefix, refusals of the data or values exit 1; the empty text in
// the last case matches any error.
TEST(CompararCli, Refusals) {
  const fs::path dir = temp_dir();
  const fs::path out = dir / "nada.csv";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // start of the message
  } cases[] = {
      {{"comparar", test_data("grp_linf_a.csv")}, 2, "nalvi-cli: falta el segundo ARCHIVO"},
      {{"comparar", test_data("grp_columna.csv"), test_data("grp_linf_b.csv"), "--grupo", "Zona"},
       2,
       "nalvi-cli: argumento de más"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--varianza", "dos"},
       2,
       "nalvi-cli: --varianza debe ser comun o por-grupo"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--nombres", "a,b,c"},
       2,
       "nalvi-cli: --nombres da 3 nombres para 2 grupos"},
      {{"estratos", test_data("grp_columna.csv")}, 2, "nalvi-cli: falta la opción --grupo"},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--modelo", "bertalanffy", "--csv",
        out.string()},
       1,
       "Modelo desconocido: \"bertalanffy\""},
      {{"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--modelo", "vb-l0-fija", "--csv",
        out.string()},
       1,
       "El modelo vb-l0-fija necesita la talla a la edad 0"},
      {{"estratos", test_data("grp_columna.csv"), "--grupo", "zona", "--modelo", "vb-l0-fija", "--l0", "cero"},
       1,
       "Valor no válido para --l0"},
      {{"comparar", test_data("grp_columna.csv"), "--grupo", "sexo", "--csv", out.string()},
       1,
       "No hay ninguna columna llamada «sexo»"},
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
    // The last argument labels each failure; several cases share the same last argument, the
    // results path.
    SCOPED_TRACE(c.args.back());
    const CliResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // rfind at position 0 checks the error begins with the expected text.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
  // No refused run wrote the results file, even the ones that asked for it.
  EXPECT_FALSE(fs::exists(out));
  fs::remove_all(dir);
}

TEST(CompararCli, OneTableByColumnIsTheSameAsOneFilePerGroup) {
  // grp_columna.csv holds grp_linf_a, grp_linf_b and grp_tres_c as the zones
  // norte, sur and este, with a header, semicolons and decimal commas.
  for (const char* variance : {"comun", "por-grupo"}) {
    SCOPED_TRACE(variance);
    const CliResult by_column =
        run({"comparar", test_data("grp_columna.csv"), "--grupo", "Zona", "--varianza", variance, "--json"});
    const CliResult by_files =
        run({"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), test_data("grp_tres_c.csv"),
             "--nombres", "norte,sur,este", "--varianza", variance, "--json"});
    ASSERT_EQ(by_column.status, 0) << by_column.err;
    ASSERT_EQ(by_files.status, 0) << by_files.err;
    // Both runs must give identical JSON: the names given with --nombres match the zone labels,
    // and the files are listed in the column's zone order.
    EXPECT_EQ(by_column.out, by_files.out);
    // The first group names and sizes come from the column in the order the zones appear: norte
    // and sur with 20 rows each, este with 24.
    EXPECT_EQ(by_column.out.rfind("{\"grupos\": [\"norte\", \"sur\", \"este\"], \"n\": [20, 20, 24], \"varianza\"", 0),
              0u)
        << by_column.out;
    // With three groups the pairwise comparisons list is filled, starting with norte against sur
    // for linf.
    EXPECT_NE(by_column.out.find("\"pares\": [{\"a\": \"norte\", \"b\": \"sur\", \"parametro\": \"linf\""),
              std::string::npos);
  }
  // The column by number, and the text output's reading.
  const CliResult text = run({"comparar", test_data("grp_columna.csv"), "--grupo", "3"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("Lectura: Al nivel de confianza 0.95 (prueba F"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Grupo A\tGrupo B\tParámetro\tChi2\tp\tp (Holm)"), std::string::npos);
}

// Without --estricto a group that is left out still exits 0; with it the output is the same but
// the exit status is 3 and standard error starts by naming the group; when no group is left out
// --estricto changes nothing.
TEST(CompararCli, StrictExitsThreeWhenAGroupIsLeftOut) {
  // grp_linf_a, grp_plano (lengths that do not change with age) and grp_linf_b.
  const std::vector<std::string> files{test_data("grp_linf_a.csv"), test_data("grp_plano.csv"),
                                       test_data("grp_linf_b.csv")};
  std::vector<std::string> args{"comparar"};
  args.insert(args.end(), files.begin(), files.end());
  const CliResult plain = run(args);
  EXPECT_EQ(plain.status, 0) << plain.err;
  args.push_back("--estricto");
  const CliResult strict = run(args);
  EXPECT_EQ(strict.status, 3);
  EXPECT_EQ(strict.out, plain.out);
  EXPECT_EQ(strict.err.rfind("El grupo «grp_plano» queda fuera: ", 0), 0u) << strict.err;
  const CliResult clean = run({"comparar", files[0], files[2], "--estricto"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
}

// models[2] is the hypothesis of a shared k: with one variance per group it still has one degree
// of freedom, a chi-square and its p value, but its F and the p of F are null.
TEST(CompararCli, PerGroupVarianceHasNoF) {
  const CliResult r =
      run({"comparar", test_data("grp_linf_a.csv"), test_data("grp_linf_b.csv"), "--varianza", "por-grupo", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<groups::GroupData> data{group("grp_linf_a.csv"), group("grp_linf_b.csv")};
  groups::GroupsOptions o;
  o.variance = groups::Variance::PerGroup;
  const groups::GroupAnalysis c = groups::analyse_groups(data, o);
  const groups::LrTest& k = *c.models[2].against_general;
  EXPECT_NE(r.out.find("\"k\": {\"ssq\": " + cli::json::num(c.models[2].total) +
                       ", \"gl\": 1, \"chi2\": " + cli::json::num(k.chi2) +
                       ", \"p_chi2\": " + cli::json::num(k.p_chi2) + ", \"f\": null, \"p_f\": null"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"varianza\": \"por-grupo\""), std::string::npos);
}

// estratos fits each group on its own; the expected fits come from the core run on the three
// separate files in the column's order, named norte, sur and este as in the column.
TEST(EstratosCli, OneFitPerGroupWithTheChart) {
  const fs::path dir = temp_dir();
  const fs::path csv = dir / "e.csv", png = dir / "e.png";
  const CliResult r = run({"estratos", test_data("grp_columna.csv"), "--grupo", "zona", "--json", "--csv", csv.string(),
                           "--png", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<groups::Stratum> want =
      groups::analyse_strata({group("grp_linf_a.csv"), group("grp_linf_b.csv"), group("grp_tres_c.csv")}, {});
  const char* names[] = {"norte", "sur", "este"};
  for (std::size_t g = 0; g < 3; ++g) {
    const groups::Stratum& s = want[g];
    const std::string entry = std::string("{\"grupo\": \"") + names[g] + "\", \"n\": " + cli::json::num(s.n) +
                              ", \"parametros\": {\"linf\": " + cli::json::num(s.fit.b[0]) +
                              ", \"k\": " + cli::json::num(s.fit.b[1]) + ", \"t0\": " + cli::json::num(s.fit.b[2]) +
                              "}, \"ee\": {\"linf\": " + cli::json::num(s.fit.se[0]);
    EXPECT_NE(r.out.find(entry), std::string::npos) << entry << "\n" << r.out;
    // aicc and phi_prima are dereferenced, so each von Bertalanffy stratum must have both.
    EXPECT_NE(r.out.find("\"aicc\": " + cli::json::num(*s.aicc) + ", \"phi_prima\": " + cli::json::num(*s.phi_prime) +
                         ", \"convergencia\": true"),
              std::string::npos);
  }
  // The strata table starts with the group, its count, and each parameter followed by its standard
  // error.
  EXPECT_EQ(slurp(csv).rfind("Grupo,N,L_inf,EE L_inf,", 0), 0u);
  EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
  fs::remove_all(dir);
}

// Another model: its parameter keys name the two-group hypotheses and the
// strata's parameters, with the core's numbers; φ′ only for von Bertalanffy.
TEST(CompararCli, AnotherModelByItsName) {
  const std::string file = test_data("real/croaker2_hoja.csv");
  const CliResult r = run({"comparar", file, "--grupo", "Sexo", "--modelo", "gompertz", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The groups are built the way the command line builds them: the file's bytes, their detected
  // settings, and the Sexo column.
  const std::string bytes = read_import_file(file);
  const std::vector<groups::GroupData> data =
      groups::read_group_table(bytes, detect_settings(bytes), "Sexo", false).groups;
  groups::GroupsOptions o;
  // The curve is chosen by its name with no extra values, as --modelo gives it.
  o.model = groups::group_curve("gompertz", {}, data);
  const groups::GroupAnalysis c = groups::analyse_groups(data, o);
  EXPECT_NE(r.out.find("\"general\": {\"a\": " + vec(c.models[0].params[0])), std::string::npos) << r.out;
  // Under gompertz the same masks name the parameters linf, g and ti; only the sum of squares,
  // degrees of freedom and chi-square are compared.
  const std::pair<const char*, unsigned> hypotheses[] = {{"linf", 1}, {"g", 2}, {"ti", 4}, {"todos", 7}};
  for (const auto& [key, mask] : hypotheses) {
    const groups::SharedModel& m = c.models[mask];
    const std::string entry = "\"" + std::string(key) + "\": {\"ssq\": " + cli::json::num(m.total) +
                              ", \"gl\": " + std::to_string(m.against_general->df) +
                              ", \"chi2\": " + cli::json::num(m.against_general->chi2);
    EXPECT_NE(r.out.find(entry), std::string::npos) << entry;
  }
  for (const char* field :
       {"\"modelo\": \"gompertz\"", "\"compartidos\": [\"g\", \"ti\"]", "\"parametros\": {\"linf\": "}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field;
  }
  EXPECT_NE(r.out.find("\"lectura\": " + cli::json::str(c.reading)), std::string::npos);

  // The logistic strata are recomputed with the same groups; each stratum's name comes from the
  // Sexo column.
  const CliResult e = run({"estratos", file, "--grupo", "Sexo", "--modelo", "logistico", "--json"});
  ASSERT_EQ(e.status, 0) << e.err;
  o.model = groups::group_curve("logistico", {}, data);
  const std::vector<groups::Stratum> strata = groups::analyse_strata(data, o);
  for (const groups::Stratum& s : strata) {
    const std::string entry = "{\"grupo\": \"" + s.name + "\", \"n\": " + cli::json::num(s.n) +
                              ", \"parametros\": {\"linf\": " + cli::json::num(s.fit.b[0]) +
                              ", \"g\": " + cli::json::num(s.fit.b[1]) + ", \"ti\": " + cli::json::num(s.fit.b[2]) +
                              "}";
    EXPECT_NE(e.out.find(entry), std::string::npos) << entry << "\n" << e.out;
    // A null φ′ must follow each stratum's AICc in the logistic output.
    EXPECT_NE(e.out.find("\"aicc\": " + cli::json::num(*s.aicc) + ", \"phi_prima\": null"), std::string::npos);
  }
}

}  // namespace
}  // namespace nalvi
