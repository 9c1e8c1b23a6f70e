#pragma once

#include <ostream>
#include <string>

#include "core/data/state.h"

namespace nalvi::cli {

// Loads ARCHIVO exactly as "Abrir..." does. On the short-file warning or a
// failure, writes the message box text as one line to `err` and returns false.
bool load_data(Module1& s, const std::string& path, std::ostream& err);

// Writes the one-line message of a rejected command (exit status 1).
int reject(std::ostream& err, const std::string& message);

}  // namespace nalvi::cli
