#include "cli/cli_common.h"

#include "core/data/data_file.h"
#include "cli/commands.h"

namespace nalvi::cli {

int reject(std::ostream& err, const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  err << line << "\n";
  return kRejected;
}

bool load_data(Module1& s, const std::string& path, std::ostream& err) {
  try {
    if (load_data_file(s, path) == LoadResult::TooFew) {
      reject(err, kTooFewText);
      return false;
    }
    return true;
  } catch (const Failure& f) {
    reject(err, f.what());
    return false;
  }
}

}  // namespace nalvi::cli
