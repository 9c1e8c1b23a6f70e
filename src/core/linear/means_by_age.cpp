// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linear/means_by_age.h"

#include <cmath>
#include <map>
#include <string>

#include "core/data/numtext.h"
#include "core/linear/methods.h"

namespace nalvi {

Workspace means_by_age(const Workspace& s) {
  struct Sums {
    double w = 0.0;
    double wl = 0.0;
  };
  // The map keeps ages in ascending order. Rows whose ages are exactly equal doubles share one
  // entry.
  std::map<double, Sums> by_age;
  for (int i = 1; i <= s.n_datos; ++i) {
    // Without a frequency column, every row weighs 1, so the mean is a plain average.
    const double w = s.n_frec > 0 ? s.frecuencia(i).num : 1.0;
    Sums& a = by_age[s.edad(i).num];
    a.w = checked(a.w + w);
    a.wl = checked(a.wl + checked(w * s.talla(i).num));
  }
  std::vector<std::pair<double, double>> means;
  for (const auto& [age, a] : by_age) {
    // Ages whose total weight is not positive are left out.
    if (a.w > 0.0) means.emplace_back(age, a.wl / a.w);
  }
  Workspace m;
  m.n_datos = to_counter(static_cast<long>(means.size()));
  if (means.empty()) throw Failure("Ninguna edad tiene peces (todas las frecuencias suman 0).");
  m.edad.resize(m.n_datos);
  m.talla.resize(m.n_datos);
  for (int i = 1; i <= m.n_datos; ++i) {
    // Workspace columns are 1-based, and means is 0-based.
    m.edad(i) = means[static_cast<std::size_t>(i - 1)].first;
    m.talla(i) = means[static_cast<std::size_t>(i - 1)].second;
  }
  return m;
}

namespace {

// The method is identified by function address. Any pointer other than the first three is named
// Beverton-Holt.
const char* method_name(void (*method)(Workspace&)) {
  if (method == metodo_fordw) return "Ford-Walford";
  if (method == metodo_gul) return "Gulland";
  if (method == metodo_gulh) return "Gulland-Holt";
  return "Beverton-Holt";
}

// The common step between successive ages, for the methods whose line holds
// only at one fixed Δt. Steps that differ by rounding alone (0.3 − 0.2 against
// 0.2 − 0.1) count as equal.
double common_step(const Workspace& m, const char* name) {
  // m must have at least two ages; metodo_con_medias checks for three before calling.
  const double step = m.edad(2).num - m.edad(1).num;
  for (int i = 2; i < m.n_datos; ++i) {
    const double d = m.edad(i + 1).num - m.edad(i).num;
    // The relative tolerance 1e-9 accepts steps of 0.1 and 0.09999999999999998 as equal.
    if (std::abs(d - step) > 1e-9 * std::max(std::abs(d), std::abs(step))) {
      throw Failure(std::string("Con medias por edad, ") + name +
                    " necesita el mismo paso entre edades sucesivas, y aquí hay pasos de " + shortest_text(step) +
                    " y de " + shortest_text(d) + " (edades " + shortest_text(m.edad(i).num) + " y " +
                    shortest_text(m.edad(i + 1).num) + "). Gulland-Holt divide cada incremento entre su paso.");
    }
  }
  return step;
}

}  // namespace

void metodo_con_medias(Workspace& s, void (*method)(Workspace&)) {
  Workspace m = means_by_age(s);
  // Beverton-Holt fits each age on its own and does not pair successive ages, so it has no minimum
  // of three.
  const bool pairs = method != metodo_bevh;
  if (pairs && m.n_datos < 3) {
    throw Failure("Con medias por edad hay " + std::to_string(m.n_datos) + " edad(es) distinta(s); " +
                  method_name(method) + " empareja edades sucesivas y necesita al menos 3.");
  }
  const bool fixed_step = method == metodo_fordw || method == metodo_gul;
  // A step of 1 for the other methods leaves k_vb unchanged.
  const double step = fixed_step ? common_step(m, method_name(method)) : 1.0;
  // Beverton-Holt reads linf_vb as its input L∞, so it is carried into the means workspace.
  m.linf_vb = s.linf_vb;
  method(m);
  // b = e^(−K·Δt) (Ford-Walford) and 1 + b = e^(−K·Δt) (Gulland): the method
  // gave K·Δt; L∞ does not depend on the step.
  if (fixed_step) m.k_vb = div(m.k_vb, step);
  // Results are copied only after method(m) has returned, so a Failure anywhere above leaves s
  // unchanged.
  s.x_reg = m.x_reg;
  s.y_reg = m.y_reg;
  s.x_met = m.x_met;
  s.y_met = m.y_met;
  s.a_reg = m.a_reg;
  s.b_reg = m.b_reg;
  s.r2_reg = m.r2_reg;
  s.k_vb = m.k_vb;
  s.linf_vb = m.linf_vb;
  s.n_pares = m.n_pares;
}

std::vector<analysis::DataCheck> linear_checks(const Workspace& s) {
  std::vector<analysis::DataCheck> out;
  // An empty workspace yields no checks, and check_data is not called.
  if (s.n_datos < 1) return out;
  for (analysis::DataCheck& c : analysis::check_data(s, false)) {
    // Only the repeated-age and age-step findings are kept. Other codes from check_data are
    // dropped.
    if (c.code == "edades_repetidas" || c.code == "saltos_edad") out.push_back(std::move(c));
  }
  return out;
}

}  // namespace nalvi
