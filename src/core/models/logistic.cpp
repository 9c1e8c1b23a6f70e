// SPDX-License-Identifier: GPL-3.0-or-later
// Logistic: L(t) = L_inf / (1 + exp(-g (t - ti))), ti the age at the
// inflection (L = L_inf / 2 there); L0 = L_inf / (1 + exp(g ti)).
// With e = exp(-g (t - ti)) and q = 1 + e: dL/dL_inf = 1 / q,
// dL/dg = L_inf e (t - ti) / q^2, dL/dti = -L_inf e g / q^2.
#include <cmath>

#include "core/models/growth_curve.h"

namespace nalvi::models {
namespace {

double logistic(double t, double linf, double g, double ti) { return linf / (1.0 + std::exp(-g * (t - ti))); }

class Logistic final : public GrowthCurve {
 public:
  std::string id() const override { return "logistico"; }
  std::string title() const override { return "logístico"; }
  std::vector<std::string> keys() const override { return {"linf", "g", "ti"}; }
  std::vector<std::string> names() const override { return {"L_inf", "g", "ti"}; }
  double length(double t, const Params& p) const override { return logistic(t, p(0), p(1), p(2)); }
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * (t - p(2)));
    const double q = 1.0 + e;
    g[0] = 1.0 / q;
    g[1] = p(0) * e * (t - p(2)) / (q * q);
    g[2] = -p(0) * e * p(1) / (q * q);
    return p(0) / q;
  }
  Params start(const StartData& data) const override { return data.logistic(); }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y g deben ser positivos.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_logistico(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<Logistic>();
}

}  // namespace nalvi::models
