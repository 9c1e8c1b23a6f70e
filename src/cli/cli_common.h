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

// Flushes `out` and checks that everything written to it arrived: a full disk
// or a closed standard output turns `status` into a rejection (exit 1) with
// its reason on `err`, so that a lost result is never reported as success.
int finish_output(int status, std::ostream& out, std::ostream& err);

}  // namespace nalvi::cli
