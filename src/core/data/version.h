// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/data/version_number.h"

namespace nalvi {

inline constexpr const char* kAppTitle = "Nalvi";

// "Versión " followed by major.minor.revision.
inline std::string version_text() {
  return "Versión " + std::to_string(NALVI_VERSION_MAJOR) + "." + std::to_string(NALVI_VERSION_MINOR) + "." +
         std::to_string(NALVI_VERSION_PATCH);
}

}  // namespace nalvi
