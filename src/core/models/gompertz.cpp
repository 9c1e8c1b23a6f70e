// SPDX-License-Identifier: GPL-3.0-or-later
// Gompertz: L(t) = L_inf exp(-exp(-g (t - ti))), ti the age at the
// inflection (L = L_inf / e there); L0 = L_inf exp(-exp(g ti)).
// dL/dL_inf = L / L_inf, dL/dg = L e (t - ti), dL/dti = -L e g, e = exp(-g (t - ti)).
#include <cmath>

#include "core/models/sigmoid_start.h"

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
  void gradient(double t, const Params& p, Eigen::Ref<Eigen::VectorXd> g) const override {
    const double e = std::exp(-p(1) * (t - p(2)));
    const double l = p(0) * std::exp(-e);
    g << std::exp(-e), l * e * (t - p(2)), -l * e * p(1);
  }
  Params start(const AgeMeans& ages) const override {
    return sigmoid_start(
        ages, [](double x) { return x < 1.0 ? std::log(-std::log(x)) : NAN; }, gompertz);
  }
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
