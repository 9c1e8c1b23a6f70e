// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/model_report.h"

#include <optional>

#include "core/data/numtext.h"

namespace nalvi::models {

// Builds one Spanish text block: a header with title, error and N, one line per parameter, a line
// with S, log-likelihood, AIC and AICc, an optional bootstrap warning, one line per derived
// quantity and the runs test reading. f.p, f.se, f.wald and f.profile are read at each position of
// f.names, so they need at least as many entries.
std::string model_report_text(const ModelFit& f) {
  std::string t = "Análisis del modelo " + f.title + " (error " + f.error + "), N = " + text15(f.n) + "\n";
  // A missing limit prints its reason when one is given, else analysis::kNoLimit; Wald and
  // bootstrap limits pass an empty reason, so they always fall back to kNoLimit.
  const auto end = [](const std::optional<double>& v, const std::string& why) {
    return v ? text15(*v) : (why.empty() ? std::string(analysis::kNoLimit) : why);
  };
  for (std::size_t j = 0; j < f.names.size(); ++j) {
    const auto k = static_cast<Eigen::Index>(j);
    t += "  " + f.names[j] + " = " + text15(f.p(k)) + ", error estándar " + text15(f.se(k)) + "; Wald [" +
         end(f.wald[j].lo, "") + "; " + end(f.wald[j].hi, "") + "], perfil [" +
         end(f.profile[j].lo, f.profile[j].lo_reason) + "; " + end(f.profile[j].hi, f.profile[j].hi_reason) + "]";
    // Empty when no resampling was done; when present it is read at the same positions as names.
    if (!f.bootstrap_interval.empty()) {
      t += ", bootstrap [" + end(f.bootstrap_interval[j].lo, "") + "; " + end(f.bootstrap_interval[j].hi, "") + "]";
    }
    t += "\n";
  }
  t += "  S = " + text15(f.ssq) + ", log-verosimilitud = " + text15(f.loglik) + ", AIC = " + text15(f.aic) +
       ", AICc = " + (f.aicc ? text15(*f.aicc) : std::string("no definido")) + "\n";
  if (f.bootstrap && !f.bootstrap->warning.empty()) t += "  Atención: " + f.bootstrap->warning + "\n";
  for (const auto& d : f.derived) {
    // " en <at>" is added only when `at` is set; a missing value prints "no definido" with its
    // reason in parentheses.
    t += "  " + d.what + (d.at ? " en " + text15(*d.at) : std::string()) + " = " +
         (d.value ? text15(*d.value) : "no definido (" + d.reason + ")") + "\n";
  }
  t += "  Prueba de rachas: " + f.runs.reading + "\n";
  return t;
}

std::string comparison_csv(const Comparison& c, char separator) {
  const std::string s(1, separator);
  std::string t = "modelo" + s + "n_parametros" + s + "ssq" + s + "loglik" + s + "aic" + s + "aicc" + s + "delta_aicc" +
                  s + "peso" + s + "convergencia" + s + "mensaje\n";
  const auto cell = [](const std::optional<double>& v) { return v ? shortest_text(*v) : std::string(); };
  // A message is one field: the separator and quotes inside it are changed.
  const char replacement = separator == ',' ? ';' : ',';
  for (const auto& r : c.rows) {
    const ModelFit& f = r.fit;
    std::string msg = f.message;
    for (char& ch : msg) {
      if (ch == separator || ch == '"') ch = replacement;
    }
    // A fit that did not converge leaves S, log-likelihood, AIC and AICc empty, while k, ΔAICc and
    // weight are still written from the row.
    t += f.id + s + std::to_string(f.k) + s + (f.converged ? shortest_text(f.ssq) : "") + s +
         (f.converged ? shortest_text(f.loglik) : "") + s + (f.converged ? shortest_text(f.aic) : "") + s +
         (f.converged ? cell(f.aicc) : "") + s + cell(r.delta_aicc) + s + cell(r.weight) + s +
         (f.converged ? "si" : "no") + s + msg + "\n";
  }
  return t;
}

}  // namespace nalvi::models
