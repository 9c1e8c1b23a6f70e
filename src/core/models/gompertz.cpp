// SPDX-License-Identifier: GPL-3.0-or-later
// Gompertz: L(t) = L_inf exp(-exp(-g (t - ti))), ti the age at the
// inflection (L = L_inf / e there); L0 = L_inf exp(-exp(g ti)).
// dL/dL_inf = L / L_inf, dL/dg = L e (t - ti), dL/dti = -L e g, e = exp(-g (t - ti)).
#include <cmath>

#include "core/models/growth_curve.h"

namespace nalvi::models {
namespace {

double gompertz(double t, double linf, double g, double ti) { return linf * std::exp(-std::exp(-g * (t - ti))); }

class Gompertz final : public GrowthCurve {
 public:
  std::string id() const override { return "gompertz"; }
  std::string title() const override { return "Gompertz"; }
  std::vector<std::string> keys() const override { return {"linf", "g", "ti"}; }
  std::vector<std::string> names() const override { return {"L_inf", "g", "ti"}; }
  double length(double t, const Params& p) const override { return gompertz(t, p(0), p(1), p(2)); }
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * (t - p(2)));
    const double ee = std::exp(-e);
    const double l = p(0) * ee;
    g[0] = ee;
    g[1] = l * e * (t - p(2));
    g[2] = -l * e * p(1);
    return l;
  }
  Params start(const StartData& data) const override { return data.gompertz(); }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y g deben ser positivos.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_gompertz(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<Gompertz>();
}

}  // namespace nalvi::models
