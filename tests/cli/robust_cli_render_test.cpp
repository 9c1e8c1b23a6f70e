// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli under hostile conditions: outputs placed all together or not at
// all, names that are not UTF-8, messages in the data's terms, and command
// lines that would lose an output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;
using testing::run_cli;
using testing::slurp;

class RobustCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::temp_dir("nalvi_robust_cli");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  // Every file left in the folder: no temporary may stay behind.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// A run whose last output cannot be written replaces none of its outputs, for
// every verb that writes several, and leaves no temporary file.
TEST_F(RobustCli, AFailedOutputLeavesEveryOtherOutputUntouched) {
  const std::string bad = path("no_existe/grafico.png");
  const std::vector<std::vector<std::string>> runs = {
      {"analisis", test_data("nl_perca.csv"), "--bootstrap", "0", "--csv", path("r.csv"), "--png", bad},
      {"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv"), "--csv", path("r.csv"), "--png", bad},
      {"ford-walford", test_data("lin_worked.csv"), "--csv", path("r.csv"), "--bmp", path("r.bmp"), "--png", bad},
      {"marquardt", test_data("nl_perca.csv"), "--csv", path("r.csv"), "--bmp", path("r.bmp"), "--png", bad},
      {"curva", test_data("nl_perca.csv"), "--linf", "40", "--k", "0.3", "--t0", "0", "--bmp", path("r.bmp"), "--png",
       bad},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    write("r.csv", "anterior");
    fs::remove(path("r.bmp"));
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no_existe"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(path("r.csv")), "anterior");
    EXPECT_EQ(files(), std::vector<std::string>{"r.csv"});
  }
  // The same runs with a good name write every output.
  const auto ok = run_cli(
      {"marquardt", test_data("nl_perca.csv"), "--csv", path("r.csv"), "--bmp", path("r.bmp"), "--png", path("r.png")});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"r.bmp", "r.csv", "r.png"}));
  EXPECT_NE(slurp(path("r.csv")), "anterior");
}

// A Latin-1 file name (the byte F1 for ñ) is written as valid UTF-8, the
// byte escaped as the text \xNN, in analisis's JSON and comparar's JSON and CSV.
TEST_F(RobustCli, NamesThatAreNotUtf8AreWrittenAsUtf8) {
  const std::string a = path("perca_\xF1.csv");
  fs::copy_file(test_data("grp_igual_a.csv"), a);
  const auto analysis = run_cli({"analisis", a, "--bootstrap", "0", "--json"});
  ASSERT_EQ(analysis.status, 0) << analysis.err;
  EXPECT_EQ(analysis.out.find('\xF1'), std::string::npos);
  EXPECT_NE(analysis.out.find("perca_\\\\xf1.csv\""), std::string::npos) << analysis.out.substr(0, 200);

  const auto json = run_cli({"comparar", a, test_data("grp_igual_b.csv"), "--json", "--csv", path("c.csv")});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.find('\xF1'), std::string::npos);
  EXPECT_NE(json.out.find("\"grupos\": [\"perca_\\\\xF1\""), std::string::npos) << json.out.substr(0, 200);
  const std::string csv = slurp(path("c.csv"));
  EXPECT_EQ(csv.find('\xF1'), std::string::npos);
  EXPECT_NE(csv.find("perca_\\xF1"), std::string::npos) << csv;
}

// Messages that used to be English or point away from the cause.
TEST_F(RobustCli, MessagesSayTheCauseInSpanish) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // UTF-16LE with its byte-order mark, as a spreadsheet's "Unicode text" saves.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("1,10\r\n2,20\r\n3,25\r\n4,28\r\n")) utf16 += std::string{c, '\0'};
  const std::string utf16_file = write("utf16.csv", utf16);
  const std::string small = write("fraccion.csv", "1,10,0.5\n2,20,0.5\n3,25,0\n4,28,0.9\n");
  const std::vector<Case> cases = {
      {{"analisis", test_data("nl_perca.csv"), "--bootstrap", "0", "--nivel", "0.9999999999999999"},
       "El nivel de confianza «0.9999999999999999» está tan cerca de 1 que sus intervalos no se pueden calcular "
       "(por ejemplo 0.999).\n"},
      {{"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv"), "--nivel", "0.9999999999999999"},
       "El nivel de confianza «0.9999999999999999» está tan cerca de 1 que sus intervalos no se pueden calcular "
       "(por ejemplo 0.999).\n"},
      {{"datos", utf16_file}, "El archivo está en UTF-16: guárdelo como UTF-8 o use --codificacion.\n"},
      {{"marquardt", utf16_file}, "El archivo está en UTF-16: guárdelo como UTF-8 o use --codificacion.\n"},
      {{"marquardt", small, "--ponderado"},
       "Ninguna fila tiene una frecuencia de al menos 1: con datos ponderados no queda ninguna observación.\n"},
      {{"analisis", small, "--ponderado"},
       "Ninguna fila tiene una frecuencia de al menos 1: con datos ponderados no queda ninguna observación.\n"},
      {{"sugerir", small, "--ponderado"},
       "Ninguna fila tiene una frecuencia de al menos 1: con datos ponderados no queda ninguna observación.\n"},
      {{"analisis", test_data("nl_perca.csv"), "--bootstrap", "100001"},
       "El número de remuestras debe ser un número entero entre 0 y 100000, no «100001».\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  // Unweighted, the same frequencies are no obstacle.
  EXPECT_EQ(run_cli({"sugerir", small}).status, 0);
}

// Two outputs under one name would keep only the last written: a wrong
// command line, before anything is computed or written.
TEST_F(RobustCli, OneNameForTwoOutputsIsAWrongCommandLine) {
  const std::string out = path("salida");
  const std::vector<std::vector<std::string>> runs = {
      {"analisis", test_data("nl_perca.csv"), "--csv", out, "--png", out},
      {"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv"), "--svg", out, "--csv", out},
      {"marquardt", test_data("nl_perca.csv"), "--bmp", out, "--svg", (dir_ / "." / "salida").string()},
      {"ford-walford", test_data("lin_worked.csv"), "--csv", out, "--csv-excel", out},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    const auto r = run_cli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("el mismo archivo de salida para"), std::string::npos) << r.err;
    EXPECT_TRUE(files().empty());
  }
}

// --csv is separated by commas, as --help says, on every verb that writes
// one; --csv-excel by semicolons with a decimal comma.
TEST_F(RobustCli, CsvSeparatorsOnEveryVerb) {
  const std::vector<std::vector<std::string>> runs = {
      {"ford-walford", test_data("lin_worked.csv")},
      {"gulland", test_data("lin_worked.csv")},
      {"gulland-holt", test_data("lin_worked.csv")},
      {"beverton-holt", test_data("lin_worked.csv")},
      {"marquardt", test_data("nl_perca.csv")},
      {"analisis", test_data("nl_perca.csv"), "--bootstrap", "0"},
      {"comparar", test_data("grp_igual_a.csv"), test_data("grp_igual_b.csv")},
  };
  for (auto args : runs) {
    SCOPED_TRACE(args[0]);
    args.insert(args.end(), {"--csv", path("p.csv"), "--csv-excel", path("e.csv")});
    const auto r = run_cli(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Free text (the reading of comparar) has its own commas and semicolons:
    // the numbers' tables come before it.
    const auto tables = [](std::string t) { return t.substr(0, t.find("\r\nLectura")); };
    const std::string comma = tables(slurp(path("p.csv"))), excel = tables(slurp(path("e.csv")));
    const std::string header = comma.substr(0, comma.find('\n'));
    EXPECT_NE(header.find(','), std::string::npos) << header;
    EXPECT_EQ(comma.find(';'), std::string::npos);
    // The same table: every comma became a semicolon, every decimal point a comma.
    std::string expected = comma;
    for (char& ch : expected) ch = ch == ',' ? ';' : ch;
    std::string got = excel;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (got[i] == ',') got[i] = '.';
    }
    EXPECT_EQ(got, expected);
    EXPECT_NE(excel.find(','), std::string::npos);  // some number has decimals
  }
}

// nalvi-cli VERBO --help, --help to a full disk, curva without --bmp.
TEST_F(RobustCli, HelpPerVerbAndCurvaWithoutBitmap) {
  const auto help = run_cli({"analisis", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Uso:\n  nalvi-cli analisis ", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--bootstrap N"), std::string::npos);
  EXPECT_EQ(help.out.find("nalvi-cli comparar"), std::string::npos);
  EXPECT_EQ(run_cli({"curva", "-h"}).status, 0);

  for (const std::string args : {"--help", "datos --help", "--version"}) {
    const std::string command = std::string(NALVI_CLI_EXE) + " " + args + " >/dev/full 2>/dev/null";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args;
  }

  const auto curva = run_cli({"curva", test_data("nl_perca.csv"), "--linf", "40", "--k", "0.3", "--t0", "0", "--svg",
                              path("c.svg"), "--png", path("c.png")});
  EXPECT_EQ(curva.status, 0) << curva.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"c.png", "c.svg"}));
  EXPECT_EQ(run_cli({"curva", test_data("nl_perca.csv"), "--linf", "40", "--k", "0.3", "--t0", "0"}).status, 2);
}

}  // namespace
}  // namespace nalvi
