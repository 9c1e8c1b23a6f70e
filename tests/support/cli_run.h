#pragma once

// Runs nalvi-cli in-process, as main() would, capturing both streams.

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace nalvi::testing {

struct CliResult {
  int status = -1;
  std::string out, err;
};

inline CliResult run_cli(std::vector<std::string> args) {
  args.insert(args.begin(), "nalvi-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  CliResult r;
  r.status = cli::run(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace nalvi::testing
