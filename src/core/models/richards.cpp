// SPDX-License-Identifier: GPL-3.0-or-later
// Richards, in the form L(t) = L_inf (1 - (1/b) e^(-k (t - ti)))^b (one of the
// Richards forms listed by Tjørve and Tjørve 2010 and in FSA's growth
// functions): b = 1 is von Bertalanffy (ti = t0), b = -1 the logistic, and
// b -> ±infinity the Gompertz curve.
// With e = e^(-k (t - ti)) and u = 1 - e / b: dL/dL_inf = u^b,
// dL/dk = L_inf u^(b-1) e (t - ti), dL/dti = -L_inf u^(b-1) e k,
// dL/db = L (ln u + e / (b u)).
#include <cmath>

#include "core/models/growth_curve.h"

namespace nalvi::models {
namespace {

class Richards final : public GrowthCurve {
 public:
  std::string id() const override { return "richards"; }
  std::string title() const override { return "Richards"; }
  std::vector<std::string> keys() const override { return {"linf", "k", "ti", "b"}; }
  std::vector<std::string> names() const override { return {"L_inf", "k", "ti", "b"}; }
  double length(double t, const Params& p) const override {
    const double u = 1.0 - std::exp(-p(1) * (t - p(2))) / p(3);
    if (!(u > 0.0)) return NAN;
    return p(0) * std::pow(u, p(3));
  }
  // u^(b-1) = u^b / u (u > 0 where the curve is defined).
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * (t - p(2)));
    const double u = 1.0 - e / p(3);
    const double ub = std::pow(u, p(3));
    const double ub1 = ub / u;
    const double l = p(0) * ub;
    g[0] = ub;
    g[1] = p(0) * ub1 * e * (t - p(2));
    g[2] = -p(0) * ub1 * e * p(1);
    g[3] = l * (std::log(u) + e / (p(3) * u));
    return u > 0.0 ? l : NAN;
  }
  Params start(const StartData& data) const override {
    // The von Bertalanffy start is the Richards curve with b = 1.
    const analysis::Vec3& b = data.vb();
    return Eigen::Vector4d(b(0), b(1), b(2), 1.0);
  }
  // The logistic (b = -1) and Gompertz (b large) starts: nearly linear
  // growth has its Richards optimum far from b = 1.
  std::vector<Params> other_starts(const StartData& data) const override {
    const analysis::Vec3& lg = data.logistic();
    const analysis::Vec3& gz = data.gompertz();
    return {Eigen::Vector4d(lg(0), lg(1), lg(2), -1.0), Eigen::Vector4d(gz(0), gz(1), gz(2), 20.0)};
  }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y k deben ser positivos.";
    if (p(3) == 0.0) return "b no puede ser 0.";
    return {};
  }
  // |b| = 1e6 is the Gompertz curve to about a millionth of L_inf.
  bool at_limit(const Params& p) const override { return std::abs(p(3)) > 1e6; }
  std::vector<bool> positive() const override { return {true, true, false, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_richards(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<Richards>();
}

}  // namespace nalvi::models
