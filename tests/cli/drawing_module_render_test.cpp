// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli as installed draws through a module it loads only when asked:
// the executable's pictures and failures must be those of the linked-in
// drawing, and the commands that draw nothing must not load the graphics
// libraries at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;
using testing::run_cli;
using testing::slurp;

// Outcome of the executable; status stays -1 unless it ended with a normal exit.
struct ExeRun {
  int status = -1;
  std::string out, err;
};

// Single-quotes the text for the shell; an embedded quote becomes '\''.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The real executable, with `env` before it on the command line.
ExeRun run_exe(const std::vector<std::string>& args, const fs::path& dir, const std::string& env = "") {
  // env goes in unquoted, so it is shell text such as LD_DEBUG=files that sets a variable for this
  // command only; both capture files are overwritten on every call.
  std::string cmd = env + " " + quoted(NALVI_CLI_EXE);
  for (const auto& a : args) cmd += " " + quoted(a);
  cmd += " >" + quoted((dir / "exe.out").string()) + " 2>" + quoted((dir / "exe.err").string());
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "exe.out"), slurp(dir / "exe.err")};
}

// Each command writes OUT; the executable's file must equal the in-process one.
TEST(DrawingModule, TheExecutableDrawsTheSameBytes) {
  const fs::path dir = testing::temp_dir("nalvi_drawing_module");
  const std::string data = test_data("gc_croaker2_agg.csv");
  // "OUT" stands for the file whose bytes are compared; "/dev/null" marks the other output a
  // command requires.
  const std::vector<std::vector<std::string>> cases = {
      {"curva", data, "--linf", "450", "--k", "0.3", "--t0", "-0.5", "--bmp", "OUT"},
      {"curva", data, "--linf", "450", "--k", "0.3", "--t0", "-0.5", "--bmp", "/dev/null", "--png", "OUT"},
      {"curva", data, "--linf", "450", "--k", "0.3", "--t0", "-0.5", "--bmp", "/dev/null", "--svg", "OUT"},
      {"ford-walford", data, "--bmp", "OUT"},
      {"marquardt", data, "--png", "OUT", "--escala", "2"},
      {"analisis", data, "--bootstrap", "0", "--svg", "OUT"},
      {"comparar", data, test_data("gc_croaker2_agg.csv"), "--png", "OUT"},
  };
  for (std::vector<std::string> args : cases) {
    for (auto& a : args) {
      // Done before the copies are made, so both runs write that other file to the same path, one
      // after the other.
      if (a == "/dev/null") a = (dir / "other").string();
    }
    std::vector<std::string> linked = args, exe = args;
    for (auto& a : linked) {
      if (a == "OUT") a = (dir / "linked").string();
    }
    for (auto& a : exe) {
      if (a == "OUT") a = (dir / "exe").string();
    }
    const auto in_process = run_cli(linked);
    const ExeRun r = run_exe(exe, dir);
    EXPECT_EQ(r.status, in_process.status) << args[0] << r.err;
    EXPECT_EQ(r.out, in_process.out) << args[0];
    EXPECT_EQ(r.err, in_process.err) << args[0];
    // Without this, two runs that both wrote nothing would still compare equal.
    EXPECT_FALSE(slurp(dir / "exe").empty()) << args[0];
    EXPECT_EQ(slurp(dir / "exe"), slurp(dir / "linked")) << args[0];
    // Removed so the next case cannot pass on a file left by this one.
    fs::remove(dir / "exe");
    fs::remove(dir / "linked");
  }
  fs::remove_all(dir);
}

// A chart that fails while the module draws it: the failure comes back as
// the usual one-line rejection, not as a crash.
TEST(DrawingModule, AChartFailingInsideTheModuleIsARejection) {
  const fs::path dir = testing::temp_dir("nalvi_drawing_module_fail");
  const std::string data = test_data("gc_croaker2_agg.csv");
  // --bmp is always given; for --png and --svg the second format is added as an extra output.
  for (const char* option : {"--bmp", "--png", "--svg"}) {
    // An L_inf of 1e300 makes the drawing overflow.
    std::vector<std::string> args = {"curva", data,   "--linf", "1e300", "--k",
                                     "0.3",   "--t0", "0",      "--bmp", (dir / "a.bmp").string()};
    if (std::string(option) != "--bmp") args.insert(args.end(), {option, (dir / "b").string()});
    const ExeRun r = run_exe(args, dir);
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "Desbordamiento: el resultado es demasiado grande.\n") << option;
    // The rejection leaves no BMP behind, even when another format was asked for as well.
    EXPECT_FALSE(fs::exists(dir / "a.bmp")) << option;
  }
  fs::remove_all(dir);
}

TEST(DrawingModule, OnlyCommandsThatDrawLoadTheGraphicsLibraries) {
  const fs::path dir = testing::temp_dir("nalvi_drawing_module_libs");
  const std::string data = test_data("gc_croaker2_agg.csv");
  // LD_DEBUG=files makes the glibc dynamic loader log every object it loads on standard error;
  // success is required so that a failing command cannot pass without having reached its work.
  const auto loads_qt = [&](const std::vector<std::string>& args) {
    const ExeRun r = run_exe(args, dir, "LD_DEBUG=files");
    EXPECT_EQ(r.status, 0) << args[0] << r.err;
    return r.err.find("libQt6") != std::string::npos;
  };
  EXPECT_FALSE(loads_qt({"datos", data}));
  EXPECT_FALSE(loads_qt({"marquardt", data}));
  EXPECT_FALSE(loads_qt({"ford-walford", data}));
  EXPECT_FALSE(loads_qt({"analisis", data, "--bootstrap", "0"}));
  // curva draws, so a Qt library must show up in the loader's log.
  EXPECT_TRUE(
      loads_qt({"curva", data, "--linf", "450", "--k", "0.3", "--t0", "-0.5", "--bmp", (dir / "c.bmp").string()}));
  fs::remove_all(dir);
}

// A nalvi-cli copied away from its module still computes, and says why it
// cannot draw.
TEST(DrawingModule, WithoutItsModuleNalviCliStillComputes) {
  const fs::path dir = testing::temp_dir("nalvi_drawing_module_alone");
  const fs::path alone = dir / "nalvi-cli";
  // The copy sits alone in a fresh directory, away from whatever lies beside the built executable.
  fs::copy_file(NALVI_CLI_EXE, alone);
  const std::string data = test_data("gc_croaker2_agg.csv");
  // args is already shell text, so callers quote the paths inside it.
  const auto run_alone = [&](const std::string& args) {
    const int raw = std::system((quoted(alone.string()) + " " + args + " >" + quoted((dir / "out").string()) + " 2>" +
                                 quoted((dir / "err").string()))
                                    .c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(run_alone("datos " + quoted(data)), 0);
  EXPECT_FALSE(slurp(dir / "out").empty());
  EXPECT_EQ(
      run_alone("curva " + quoted(data) + " --linf 450 --k 0.3 --t0 -0.5 --bmp " + quoted((dir / "c.bmp").string())),
      1);
  // Only the start of the message is fixed; the exit status is 1 and no picture is written.
  EXPECT_EQ(slurp(dir / "err").rfind("No se puede dibujar: no se pudo cargar el módulo de dibujo", 0), 0u)
      << slurp(dir / "err");
  EXPECT_FALSE(fs::exists(dir / "c.bmp"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
