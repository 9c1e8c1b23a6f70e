// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis as a readable Spanish text: what nalvi-cli prints and the
// window's summary shows.
#include <charconv>
#include <string>

#include "core/analysis/fit_analysis.h"
#include "core/data/numtext.h"

namespace nalvi::analysis {
namespace {

// The labels follow the parameter indices 0, 1 and 2 used by b(j), se(j), wald[k] and profile[k].
const char* const kNames[3] = {"L_inf", "K", "t0"};

// Seven significant digits, locale-free (to_chars never uses a comma).
std::string sig(double x) {
  char buf[64];
  // Gives seven significant digits, with a dot whatever the locale. For example, 123.456789 gives
  // "123.4568" and 1e-8 gives "1e-08". 64 chars hold any double at this precision.
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 7);
  return std::string(buf, r.ptr);
}

std::string end_text(const std::optional<double>& v, const std::string& reason) {
  // A missing end prints its reason, or kNoLimit when no reason was given.
  return v ? sig(*v) : (reason.empty() ? std::string(kNoLimit) : reason);
}

std::string interval_text(const Interval& i) {
  // Prints an interval as, for example, "[12.5; 40.1]".
  return "[" + end_text(i.lo, i.lo_reason) + "; " + end_text(i.hi, i.hi_reason) + "]";
}

// A level of 0.95 prints as "95 %".
std::string percent(double level) { return sig(100.0 * level) + " %"; }

}  // namespace

// Builds the report in a fixed order: header, data checks, suggested start, Marquardt run,
// optimum, multistart, intervals, correlations, fit measures and residuals. Every line ends in
// "\n".
std::string summary_text(const AnalysisResult& r) {
  std::string t;
  t += "Análisis del ajuste (" + r.mode + "): " + std::to_string(r.rows) + " filas, N = " + sig(r.n) + "\n";

  t += "\nComprobación de los datos\n";
  if (r.checks.empty()) t += "  Sin observaciones.\n";
  for (const DataCheck& c : r.checks) t += "  - " + c.text + "\n";

  t += "\nValores iniciales sugeridos: L_inf = " + sig(r.suggestion.b(0)) + ", K = " + sig(r.suggestion.b(1)) +
       ", t0 = " + sig(r.suggestion.b(2)) +
       (r.suggestion.fallback ? " (las medias no muestran crecimiento: valores de respaldo)" : "") + "\n";

  t += "\nAjuste de Marquardt desde los valores iniciales: ";
  // Marquardt has three outcomes. It was not run, it failed with a message, or it gave estimates
  // together with their relative distance from the least-squares optimum.
  if (!r.marquardt.ran) {
    t += "no se realizó\n";
  } else if (!r.marquardt.ok) {
    t += "falló: " + r.marquardt.message + "\n";
  } else {
    t += "L_inf = " + sig(r.marquardt.b(0)) + ", K = " + sig(r.marquardt.b(1)) + ", t0 = " + sig(r.marquardt.b(2)) +
         ", SSQ = " + sig(r.marquardt.ssq) + (r.marquardt.converged ? "" : " (interrumpido)") + "\n";
    t += "  Diferencia relativa con el óptimo: L_inf " + sig(r.marquardt.relative_difference(0)) + ", K " +
         sig(r.marquardt.relative_difference(1)) + ", t0 " + sig(r.marquardt.relative_difference(2)) + "; SSQ " +
         sig(r.marquardt.ssq_excess) + " por encima\n";
  }

  t += "\nÓptimo de mínimos cuadrados" + std::string(r.converged ? "" : " (NO convergió)") + "\n";
  // The optimum uses text15 rather than sig, unlike the other figures.
  t += "  L_inf = " + text15(r.b(0)) + "\n  K = " + text15(r.b(1)) + "\n  t0 = " + text15(r.b(2)) + "\n";
  t += "  S = " + text15(r.ssq) + ", s² = S/(N - 3) = " + sig(r.s2) + "\n";

  t += "\nArranques múltiples: " + std::to_string(r.multistart.converged) + " de " +
       std::to_string(r.multistart.starts) + " convergieron; ";
  if (r.multistart.converged == 0) {
    t += "ningún arranque llegó a un mínimo, así que no confirman el óptimo.\n";
  } else if (r.multistart.same_minimum) {
    t += "todos llegan al mismo mínimo.\n";
  } else {
    t += "hay " + std::to_string(r.multistart.minima.size()) + " mínimos distintos:\n";
    for (const Minimum& m : r.multistart.minima) {
      t += "  L_inf = " + sig(m.b(0)) + ", K = " + sig(m.b(1)) + ", t0 = " + sig(m.b(2)) + ", S = " + sig(m.ssq) +
           " (" + std::to_string(m.count) + " veces)\n";
    }
  }

  // The t quantile has N − 3 degrees of freedom, one per fitted parameter. For example, N = 20
  // shows "t(17)".
  t += "\nIntervalos al " + percent(r.level) + " (t(" + sig(r.n - 3.0) + ") = " + sig(r.t_quantile) + ")\n";
  for (int j = 0; j < 3; ++j) {
    const auto k = static_cast<std::size_t>(j);
    t += "  " + std::string(kNames[j]) + ": estimación " + sig(r.b(j)) + ", error estándar " + sig(r.se(j)) + "\n";
    t += "    Wald " + interval_text(r.wald[k]) + ", perfil " + interval_text(r.profile[k]);
    // Bootstrap intervals appear only when the bootstrap ran, was not cancelled and kept at least
    // one estimate.
    if (r.bootstrap && !r.bootstrap->cancelled && !r.bootstrap->estimates.empty()) {
      t += ", bootstrap " + interval_text(r.bootstrap->interval[k]);
    }
    t += "\n";
  }
  if (r.means_per_age) {
    t += "  Atención: los datos parecen medias por edad; los errores estándar y los intervalos de Wald y de "
         "perfil suponen que cada pez tenía la talla media de su edad y son demasiado estrechos.\n";
  }
  if (r.bootstrap) {
    const BootstrapResult& b = *r.bootstrap;
    t += "  Bootstrap: " + std::to_string(b.resamples) + " remuestras, semilla " + std::to_string(b.seed) + ", " +
         std::to_string(b.failed) + " sin convergencia (excluidas)" + (b.cancelled ? ", cancelado" : "") + "\n";
    if (!b.warning.empty()) t += "  Atención: " + b.warning + "\n";
  }

  // Reads the lower triangle of the correlation matrix, rows after columns, in parameter order
  // L_inf = 0, K = 1, t0 = 2.
  t += "\nCorrelaciones: L_inf-K " + sig(r.correlation(1, 0)) + ", L_inf-t0 " + sig(r.correlation(2, 0)) + ", K-t0 " +
       sig(r.correlation(2, 1)) + "\n";
  for (const std::string& f : r.correlation_flags) t += "  " + f + "\n";

  t += "\nMedidas del ajuste\n";
  t += "  R² centrado = " + sig(r.r2_centred) + " (R-Cuadrada no centrada = " + sig(r.r2_uncentred) + ")\n";
  t += "  " + r.r2_note + "\n";
  // AIC is printed only when S is positive. Otherwise "no disponible" is printed.
  t += "  s = " + sig(r.s) + "\n  AIC = " + (r.ssq > 0.0 ? sig(r.aic) : std::string("no disponible")) + "\n";
  t += "  AICc = " + (r.aicc ? sig(*r.aicc) : "no definido (" + r.aicc_reason + ")") + "\n";
  t += "  phi' = log10 K + 2 log10 L_inf = " + (r.phi_prime ? sig(*r.phi_prime) : std::string("no disponible")) + "\n";
  t += "  Edad al 95 % de L_inf = " + (r.t95 ? sig(*r.t95) : std::string("no disponible")) + "\n";

  t += "\nResiduo medio por edad\n  Edad\tN\tResiduo medio\n";
  for (const AgeResidual& a : r.age_residuals) t += "  " + sig(a.age) + "\t" + sig(a.n) + "\t" + sig(a.mean) + "\n";
  t += "Prueba de rachas: " + std::to_string(r.runs.positive) + " positivos, " + std::to_string(r.runs.negative) +
       " negativos, " + std::to_string(r.runs.runs) + " rachas";
  // p is read whenever z is present, so the two must be set together.
  if (r.runs.z) t += ", z = " + sig(*r.runs.z) + ", p = " + sig(*r.runs.p);
  t += "\n  " + r.runs.reading + "\n";
  return t;
}

}  // namespace nalvi::analysis
