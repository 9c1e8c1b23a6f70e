#include "cli/commands.h"

namespace nalvi::cli {

int cmd_marquardt(const Args&, std::ostream&, std::ostream& err) {
  err << "nalvi-cli: orden aún no disponible\n";
  return kRejected;
}

}  // namespace nalvi::cli
