#include "cli/cli_common.h"

#include <cerrno>

#include "core/data/data_file.h"
#include "core/data/output_file.h"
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

int finish_output(int status, std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return status;
  const int e = errno;
  return reject(err, "No se pudo escribir la salida: " +
                         (e == 0 ? std::string("no se pudo escribir el archivo") : io_error_reason(e)) + ".");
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
