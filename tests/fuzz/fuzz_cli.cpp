// Every nalvi-cli command in-process on any data file. The first two bytes
// choose the command and its options; the rest is the data file. Outputs go
// to the fuzz run's own temporary folder; charts are drawn offscreen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "fuzz_support.h"

namespace {

// Parameter values that reach the interesting corners: the usual start, zero,
// negatives, beyond single precision, tiny and huge exponents.
const char* const kValues[] = {"500", "1", "0.1", "0", "-1", "1e39", "0.3", "1e-300", "1e308", "-0.5", "45,5", "abc"};
constexpr std::size_t kValueCount = sizeof kValues / sizeof kValues[0];

const char* const kCommands[] = {"datos", "ford-walford", "gulland", "gulland-holt", "beverton-holt", "marquardt",
                                 "curva"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t choice = data[0];
  const std::uint8_t values = data[1];
  const std::string file = nalvi::fuzz::write_input(data + 2, size - 2);
  const std::string output = nalvi::fuzz::work_dir() + "/salida.bmp";

  const std::string command = kCommands[choice % 7];
  std::vector<std::string> args = {"nalvi-cli", command, file};
  const auto value = [&](int shift) { return kValues[(values >> shift) % kValueCount]; };
  if (choice & 0x08) args.push_back("--json");
  if ((choice & 0x10) && command != "curva") args.insert(args.end(), {"--bmp", output});
  if (command == "marquardt") {
    if (choice & 0x20) args.push_back("--ponderado");
    if (choice & 0x40) args.insert(args.end(), {"--iniciales", value(0), value(2), value(4)});
  } else if (command == "beverton-holt" && (choice & 0x20)) {
    args.insert(args.end(), {"--linf", value(0)});
  } else if (command == "curva") {
    args.insert(args.end(), {"--bmp", output, "--linf", value(0), "--k", value(2), "--t0", value(4)});
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());

  std::ostringstream out, err;
  const int status = nalvi::cli::run(static_cast<int>(argv.size()), argv.data(), out, err);
  // A command that is refused says why; one that succeeds says nothing on stderr.
  if (status != 0 && status != 1 && status != 2) __builtin_trap();
  if (status != 0 && err.str().empty()) __builtin_trap();
  std::remove(output.c_str());
  return 0;
}
