// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli datos, --help and --version, run as the user runs them: the real
// executable, its standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/version.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one run of the executable; status stays -1 when the process did not end with a normal
// exit, for instance when a signal killed it.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes for the shell, and turns each single quote inside it into '\''
// (close, escaped quote, reopen), so a'b becomes 'a'\''b'.
std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the command through the shell, sends standard output and standard error to two files in a
// directory named after this process id, then reads both files back and deletes the directory, so
// each call starts without earlier output.
CliRun run_cli(const std::vector<std::string>& args) {
  const fs::path dir = fs::temp_directory_path() / ("nalvi_datos_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cmd = shell_quote(NALVI_CLI_EXE);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " >" + shell_quote((dir / "out").string()) + " 2>" + shell_quote((dir / "err").string());
  CliRun r;
  const int raw = std::system(cmd.c_str());
  // std::system returns a wait status here; WEXITSTATUS is only meaningful after a normal exit, so
  // any other ending is reported as -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  fs::remove_all(dir);
  return r;
}

TEST(DatosCli, PrintsTheTableSortedWithBlanksEmpty) {
  // The row without length (line 4) is left out and said; the blank frequency
  // stays blank and is counted.
  const CliRun r = run_cli({"datos", test_data("data_tres.csv")});
  EXPECT_EQ(r.status, 0);
  // Rows come out sorted by age, and the blank frequency is an empty last field after the trailing
  // comma.
  EXPECT_EQ(r.out, "Edad,Talla,Frecuencia\n1,12.5,30\n3,26,12\n3,27.5,\n");
  EXPECT_EQ(r.err, "Se omitió 1 fila sin edad o sin talla (línea 4). 1 fila sin frecuencia cuenta como 0.\n");

  // A two-column file gives a table without the Frecuencia column and writes no notice.
  const CliRun two = run_cli({"datos", test_data("data_dos.csv")});
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.out, "Edad,Talla\n1,12.5\n2,20.1\n3,26\n4,30.2\n");
}

TEST(DatosCli, Json) {
  const CliRun r = run_cli({"datos", test_data("data_tres.csv"), "--json"});
  EXPECT_EQ(r.status, 0);
  // The blank frequency is null but still counted in n_frec; omitidas lists the line numbers of
  // the rows that were left out.
  EXPECT_EQ(r.out,
            "{\"n_datos\": 3, \"n_frec\": 3, \"edad\": [1, 3, 3], \"talla\": [12.5, 26, 27.5], "
            "\"frecuencia\": [30, 12, null], \"omitidas\": [4]}\n");

  // The option is accepted before the file too; without frequencies the "frecuencia" key is absent
  // and n_frec is 0.
  const CliRun two = run_cli({"datos", "--json", test_data("data_dos.csv")});
  EXPECT_EQ(two.status, 0);
  EXPECT_EQ(two.out,
            "{\"n_datos\": 4, \"n_frec\": 0, \"edad\": [1, 2, 3, 4], \"talla\": [12.5, 20.1, 26, 30.2], "
            "\"omitidas\": []}\n");
}

TEST(DatosCli, RejectedFilesGiveTheMessageOnOneLine) {
  const CliRun short_file = run_cli({"datos", test_data("data_corto.csv")});
  // Rejected data exits with 1 and writes nothing to standard output.
  EXPECT_EQ(short_file.status, 1);
  EXPECT_EQ(short_file.out, "");
  EXPECT_EQ(short_file.err, "No hay datos suficientes\n");

  // A header line, refused by the plain reader, is read through the
  // importer's detection, which the run says in one line.
  const CliRun header = run_cli({"datos", test_data("data_cabecera.csv"), "--json"});
  EXPECT_EQ(header.status, 0);
  EXPECT_EQ(header.out,
            "{\"n_datos\": 3, \"n_frec\": 0, \"edad\": [1, 2, 3], \"talla\": [12.5, 20.1, 26], \"omitidas\": []}\n");
  EXPECT_EQ(header.err,
            "Leído con el importador: separador «,», punto decimal, 1 línea de encabezado, columnas 1,2.\n");
  const CliRun bad = run_cli({"datos", test_data("imp_bad.csv")});
  EXPECT_EQ(bad.status, 1);
  // rfind with position 0 tests only for a prefix; the next check requires the only newline to be
  // the last character.
  EXPECT_EQ(bad.err.rfind("El campo \"edad;talla\" de la línea 1 no es un número.", 0), 0u) << bad.err;
  EXPECT_EQ(bad.err.find('\n'), bad.err.size() - 1);

  const std::string missing = test_data("no_existe.csv");
  const CliRun absent = run_cli({"datos", missing});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "No se puede abrir el archivo de datos \"" + missing + "\".\n");
}

// A real data set in both forms: the aggregated file's frequencies must add up
// to the fish of the two-column file, age by age.
TEST(DatosCli, RealDataTwoAndThreeColumns) {
  const CliRun fish = run_cli({"datos", test_data("data_europerch_tj.csv")});
  const CliRun agg = run_cli({"datos", test_data("data_europerch_tj_agg.csv")});
  ASSERT_EQ(fish.status, 0) << fish.err;
  ASSERT_EQ(agg.status, 0) << agg.err;

  std::istringstream fish_lines(fish.out);
  std::string line;
  std::getline(fish_lines, line);
  EXPECT_EQ(line, "Edad,Talla");
  std::map<std::string, int> per_age;
  int count = 0;
  std::string last_age;
  while (std::getline(fish_lines, line)) {
    const std::string age = line.substr(0, line.find(','));
    // Ages must never go down; on the first row last_age is empty, so the age is compared with
    // itself.
    EXPECT_LE(std::stod(last_age.empty() ? age : last_age), std::stod(age)) << line;
    last_age = age;
    ++per_age[age];
    ++count;
  }
  EXPECT_EQ(count, 68);

  std::istringstream agg_lines(agg.out);
  std::getline(agg_lines, line);
  EXPECT_EQ(line, "Edad,Talla,Frecuencia");
  std::map<std::string, int> agg_per_age;
  while (std::getline(agg_lines, line)) {
    const std::string age = line.substr(0, line.find(','));
    // The frequency is the field after the last comma; each age appears once in the aggregated
    // file, so assignment is enough.
    agg_per_age[age] = std::stoi(line.substr(line.rfind(',') + 1));
  }
  EXPECT_EQ(agg_per_age.size(), 8u);
  // Map equality needs the same set of ages and, for each, the aggregated frequency equal to the
  // number of fish rows.
  EXPECT_EQ(agg_per_age, per_age);
}

TEST(DatosCli, HelpVersionAndUsage) {
  const CliRun version = run_cli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Nalvi " + nalvi::version_text() + "\n");

  const CliRun help = run_cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("nalvi-cli datos"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const CliRun usage = run_cli({"datos"});
  // Usage errors exit with 2, apart from the 1 used for rejected data.
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_NE(usage.err.find("falta el ARCHIVO"), std::string::npos) << usage.err;

  // datos does not take --bmp, so this is a usage error too.
  const CliRun unknown = run_cli({"datos", test_data("data_dos.csv"), "--bmp", "x.bmp"});
  EXPECT_EQ(unknown.status, 2);
}

}  // namespace
