// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

namespace nalvi {

// A run-time failure of a computation. Its text is what the user reads in the
// message box of the event handler that catches it, so it is always Spanish.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& description) : std::runtime_error(description) {}
  std::string description() const { return what(); }
};

// The descriptions of the arithmetic failures, shared so that every window and
// nalvi-cli word them the same way.
namespace fail {
inline constexpr const char* kDivisionByZero = "División por cero.";
inline constexpr const char* kLogDomain = "No se puede calcular el logaritmo de un valor igual o menor que cero.";
inline constexpr const char* kSqrtDomain = "No se puede calcular la raíz cuadrada de un valor negativo.";
inline constexpr const char* kOverflow = "Desbordamiento: el resultado es demasiado grande.";
inline constexpr const char* kExpOverflow =
    "Desbordamiento al calcular la función exponencial: el exponente es demasiado grande.";
inline constexpr const char* kEmptyRange = "No hay suficientes puntos para el cálculo (intervalo de índices vacío).";
inline constexpr const char* kCounterOverflow = "Desbordamiento: se superó el máximo de 32767 elementos.";
inline constexpr const char* kIndexOutOfRange = "Subíndice fuera del intervalo.";
}  // namespace fail

// Checked arithmetic: IEEE inf/NaN never leaks into a result silently.
inline double checked(double v) {
  if (!std::isfinite(v)) throw Failure(fail::kOverflow);
  return v;
}
inline double div(double a, double b) {
  if (b == 0.0) throw Failure(fail::kDivisionByZero);
  return checked(a / b);
}
inline double ln(double x) {
  if (!(x > 0.0)) throw Failure(fail::kLogDomain);
  return std::log(x);
}
inline double sqrt_checked(double x) {
  if (x < 0.0 || std::isnan(x)) throw Failure(fail::kSqrtDomain);
  return std::sqrt(x);
}
inline double exp_checked(double x) {
  const double r = std::exp(x);
  if (!std::isfinite(r)) throw Failure(fail::kExpOverflow);
  return r;
}

}  // namespace nalvi
