// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/fit_verdict.h"

#include <algorithm>
#include <cmath>

#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

// The parameter names, in Params order; they are used in messages and in the
// undetermined-parameter list.
constexpr const char* kNames[kNP] = {"L_inf", "K", "t0"};

// What to type instead of a zero initial value.
constexpr const char* kZeroHints[kNP] = {"Pruebe un valor cercano a la talla máxima observada.", "Pruebe 0.1 o 1.",
                                         "Pruebe -0.1 o 0.1."};

constexpr const char* kTryOthers = "No use estas estimaciones; pruebe otros valores iniciales.";

}  // namespace

// All three texts are read before any zero test, so a text that is not a number fails first. After
// that, the first zero in the order L_inf, K, t0 fails with that parameter's hint.
Params read_initial_values(const std::string& linf, const std::string& k, const std::string& t0) {
  const std::string* texts[kNP] = {&linf, &k, &t0};
  Params b{};
  for (int j = 0; j < kNP; ++j) b[j] = read_typed_number(*texts[j], kNames[j]);
  for (int j = 0; j < kNP; ++j) {
    if (b[j] == 0.0) {
      throw Failure(std::string("El valor inicial de ") + kNames[j] +
                    " no puede ser 0: el ajuste usa un paso proporcional a cada parámetro. " + kZeroHints[j]);
    }
  }
  return b;
}

std::vector<int> undetermined_parameters(const ResultadoMarquardt& fit) {
  // ecuaciones_normales moves the b it is given through its scale-and-restore steps, so it works
  // on a copy. The model values below use fit.b itself.
  Params b = fit.b;  // the quotients move their copy
  Matrix a{};
  double q = 0.0;
  double age_min = 0.0, age_max = 0.0, length_max = 0.0;
  bool first = true;
  // If the normal equations or any model value fail, the result is empty, so fit_warnings adds no
  // flat-parameter warning.
  try {
    a = ecuaciones_normales(fit.obs, b);
    // Only counted observations enter. q is the weighted sum of L² at fit.b, and the age range and
    // largest |length| come from the same rows.
    for (const Observacion& o : fit.obs) {
      if (o.copias == 0) continue;
      const double l = modelo(o.x, fit.b);
      q += static_cast<double>(o.copias) * (l * l);
      age_min = first ? o.x : std::min(age_min, o.x);
      age_max = first ? o.x : std::max(age_max, o.x);
      length_max = std::max(length_max, std::fabs(o.y));
      first = false;
    }
  } catch (const Failure&) {
    return {};  // the curve cannot even be evaluated there; the run's own failure says so
  }
  // The span falls back to 1 when all counted ages are equal or none is counted. For example, ages
  // 1 to 11 give span 10, so K's reach is at least 0.1 and t0's reach is at least 10.
  const double span = age_max > age_min ? age_max - age_min : 1.0;
  // How far each parameter may move: its own size, or the size the data give
  // it when it is near 0 (t0 = 0 is an ordinary estimate).
  const double reach[kNP] = {std::max(std::fabs(fit.b[0]), length_max), std::max(std::fabs(fit.b[1]), 1.0 / span),
                             std::max(std::fabs(fit.b[2]), span)};
  std::vector<int> out;
  const double size = std::sqrt(q);
  for (int j = 0; j < kNP; ++j) {
    // a(j+1, j+1) is the weighted sum of the squared quotients for parameter j. A zero diagonal is
    // always reported, even when q = 0 makes the size 0.
    const double diagonal = a[j + 1][j + 1];
    if (diagonal == 0.0 || reach[j] * std::sqrt(diagonal) <= 1e-9 * size) out.push_back(j);
  }
  return out;
}

// The warnings come in a fixed order: interruption, no growth, then undetermined parameters.
std::vector<std::string> fit_warnings(const ResultadoMarquardt& fit) {
  std::vector<std::string> out;
  if (fit.interrumpido) {
    out.push_back(
        "El ajuste no convergió: se interrumpió al llegar al límite de iteraciones o de intentos. Las "
        "estimaciones son las del último paso aceptado y no deben usarse; pruebe otros valores iniciales.");
  }
  const double linf = fit.b[0];
  const double k = fit.b[1];
  // The negated comparisons also catch NaN estimates.
  if (!(linf > 0.0) || !(k > 0.0)) {
    out.push_back("Las estimaciones no describen crecimiento (L_inf = " + round4_text(linf) +
                  ", K = " + round4_text(k) + "): L_inf y K deben ser mayores que 0. " + kTryOthers);
  }
  const std::vector<int> flat = undetermined_parameters(fit);
  if (!flat.empty()) {
    std::string names;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      // Names are joined as "A", "A y B" or "A, B y C".
      if (i > 0) names += i + 1 == flat.size() ? " y " : ", ";
      names += kNames[flat[i]];
    }
    // Picks the singular or plural wording of the message.
    const bool one = flat.size() == 1;
    out.push_back(std::string("Los datos no determinan ") + names + ": la curva ajustada no cambia al variar" +
                  (one ? "lo" : "los") + ", de modo que " +
                  (one ? "su error estándar y sus correlaciones" : "sus errores estándar y correlaciones") +
                  " no tienen sentido. " + kTryOthers);
  }
  return out;
}

}  // namespace nalvi
