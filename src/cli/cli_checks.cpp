// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_checks.h"

#include <cstdio>

namespace nalvi::cli {

// Reads only the first two bytes. A file shorter than that, or one that cannot be opened, gives
// nothing.
std::optional<std::string> utf16_problem(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::nullopt;
  unsigned char bom[2] = {0, 0};
  const std::size_t n = std::fread(bom, 1, 2, f);
  std::fclose(f);
  // FF FE is little-endian UTF-16 (and starts UTF-32LE), FE FF big-endian.
  if (n == 2 && ((bom[0] == 0xFF && bom[1] == 0xFE) || (bom[0] == 0xFE && bom[1] == 0xFF))) {
    return std::string("El archivo está en UTF-16: guárdelo como UTF-8 o use --codificacion.");
  }
  return std::nullopt;
}

std::optional<std::string> weighted_problem(const Workspace& s) {
  // With n_frec at zero there is no frequency to check, so the weighted fit is allowed.
  if (s.n_frec == 0) return std::nullopt;
  // Rows are indexed from 1 to n_datos. A single row with a non-blank frequency of at least 1 is
  // enough to pass.
  for (int i = 1; i <= s.n_datos; ++i) {
    if (!s.frecuencia(i).blank && s.frecuencia(i).num >= 1.0) return std::nullopt;
  }
  return std::string(
      "Ninguna fila tiene una frecuencia de al menos 1: con datos ponderados no queda ninguna observación.");
}

std::optional<std::string> level_problem(double level, const std::string& text) {
  // For example, 0.95 gives 1 - 0.025 = 0.975, which is below 1, so it passes.
  if (1.0 - (1.0 - level) / 2.0 < 1.0) return std::nullopt;
  return "El nivel de confianza «" + text +
         "» está tan cerca de 1 que sus intervalos no se pueden calcular (por ejemplo 0.999).";
}

}  // namespace nalvi::cli
