// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli never reports a lost output as success and never writes over what
// the user did not name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out, err;
};

// Prepends the program name as argv[0] and builds a null-terminated argv of pointers into args'
// own strings; when out_stream is given, it receives the output instead, and r.out stays empty.
Result run(std::vector<std::string> args, std::ostream* out_stream = nullptr) {
  args.insert(args.begin(), "nalvi-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  const int status = cli::run(static_cast<int>(args.size()), argv.data(), out_stream ? *out_stream : out, err);
  return {status, out.str(), err.str()};
}

// Binary read of the whole file; used to check that a data file is unchanged byte for byte.
std::string read(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The real program, its standard output redirected as `redirect` says.
Result run_exe(const std::string& args, const std::string& redirect) {
  // Standard error goes to a file named by process id, read back and then removed.
  const std::string err_file = (fs::temp_directory_path() / ("nalvi_cli_err_" + std::to_string(::getpid()))).string();
  const std::string command = std::string(NALVI_CLI_EXE) + " " + args + " " + redirect + " 2>" + err_file;
  const int raw = std::system(command.c_str());
  // Status -1 marks a run that did not exit normally, so it cannot pass for 0 or 1.
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", read(err_file)};
  fs::remove(err_file);
  return r;
}

TEST(CliOutput, StandardOutputThatCannotBeWrittenIsAFailure) {
  const std::string args = "datos " + test_data("nl_perca.csv");
  // /dev/full fails every write with no space left, "&-" closes standard output, and /dev/null
  // accepts everything; only the last may exit 0.
  const Result full = run_exe(args, ">/dev/full");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "No se pudo escribir la salida: no queda espacio en el disco.\n");
  const Result closed = run_exe(args, ">&-");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "No se pudo escribir la salida: la salida está cerrada.\n");
  EXPECT_EQ(run_exe(args, ">/dev/null").status, 0);
}

// A stream that refuses everything, as the in-process form of a full disk.
class RefusingBuffer : public std::streambuf {
 protected:
  // Both write paths refuse, so the first write sets the stream's bad state, which the CLI must
  // notice and report.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(CliOutput, InProcessOutputStreamFailureIsReported) {
  RefusingBuffer buffer;
  std::ostream refusing(&buffer);
  const Result r = run({"datos", test_data("nl_perca.csv"), "--json"}, &refusing);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("No se pudo escribir la salida: ", 0), 0u) << r.err;
}

TEST(CliOutput, AnOptionWhereAValueBelongsIsAMissingValue) {
  // "--linf" followed directly by "--k" counts as a missing value: status 2 before anything is
  // drawn.
  const Result r = run({"curva", test_data("gc_croaker2_agg.csv"), "--linf", "--k", "0.3", "--t0", "0", "--bmp", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("nalvi-cli: falta el valor de --linf\n", 0), 0u) << r.err;
  // A negative value is a value.
  const fs::path dir = fs::temp_directory_path() / ("nalvi_cli_neg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // "-0.5" after --t0 is taken as its value, not as an unknown option, and the run succeeds.
  EXPECT_EQ(run({"curva", test_data("gc_croaker2_agg.csv"), "--linf", "450", "--k", "0.3", "--t0", "-0.5", "--bmp",
                 (dir / "c.bmp").string()})
                .status,
            0);
  fs::remove_all(dir);
}

// --bmp naming the data file used to replace the data with a picture and exit 0.
TEST(CliOutput, NeverWritesOverTheDataFileOrADevice) {
  const fs::path dir = fs::temp_directory_path() / ("nalvi_cli_out_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string data = (dir / "datos.csv").string();
  fs::copy_file(test_data("lin_worked.csv"), data);
  const std::string before = read(data);
  // The data file named directly, the same file through "dir/./datos.csv", and a device: each must
  // be refused with status 1.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ford-walford", data, "--bmp", data},
        std::vector<std::string>{"curva", data, "--linf", "100", "--k", "0.3", "--t0", "0", "--bmp",
                                 (dir / "." / "datos.csv").string()},
        std::vector<std::string>{"gulland", data, "--bmp", "/dev/null"}}) {
    const Result r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err.rfind("No se pudo guardar la imagen en «", 0), 0u) << r.err;
  }
  // After all three refusals, the data file is still byte for byte what it was.
  EXPECT_EQ(read(data), before);
  // analisis --csv used to write the data file over with its results table.
  const Result r = run({"analisis", data, "--bootstrap", "0", "--csv", data});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("No se pudo guardar los resultados en «", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read(data), before);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
