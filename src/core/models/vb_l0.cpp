// SPDX-License-Identifier: GPL-3.0-or-later
// von Bertalanffy with the length at age 0: L(t) = L_inf - (L_inf - L0) e^(-K t);
// dL/dL_inf = 1 - e, dL/dK = (L_inf - L0) t e, dL/dL0 = e, e = e^(-K t).
// The same curves as "vb" (L0 = L_inf (1 - e^(K t0))).
#include <cmath>

#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

class VonBertalanffyL0 final : public GrowthCurve {
 public:
  std::string id() const override { return "vb-l0"; }
  std::string title() const override { return "von Bertalanffy con L0"; }
  std::vector<std::string> keys() const override { return {"linf", "k", "l0"}; }
  std::vector<std::string> names() const override { return {"L_inf", "K", "L0"}; }
  double length(double t, const Params& p) const override { return p(0) - (p(0) - p(2)) * std::exp(-p(1) * t); }
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * t);
    g[0] = 1.0 - e;
    g[1] = (p(0) - p(2)) * t * e;
    g[2] = e;
    return p(0) - (p(0) - p(2)) * e;
  }
  Params start(const StartData& data) const override {
    const analysis::Vec3& b = data.vb();
    return Eigen::Vector3d(b(0), b(1), b(0) * (1.0 - std::exp(b(1) * b(2))));
  }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y K deben ser positivos.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
  std::optional<double> vb_k(const Params& p) const override { return p(1); }
  std::optional<analysis::Vec3> as_vb(const Params& p) const override {
    // L0 = L_inf (1 - e^(K t0)), so t0 = ln(1 - L0 / L_inf) / K.
    return analysis::Vec3(p(0), p(1), std::log1p(-p(2) / p(0)) / p(1));
  }
  std::string same_curve_as() const override { return "vb"; }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_vb_l0(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<VonBertalanffyL0>();
}

}  // namespace nalvi::models
