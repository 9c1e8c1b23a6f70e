// SPDX-License-Identifier: GPL-3.0-or-later
// von Bertalanffy: L(t) = L_inf (1 - e^(-K (t - t0))), the analysis' own
// curve and gradient (analysis/growth_model.h), so its fit is the same.
#include <cmath>

#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

// The three-parameter von Bertalanffy curve; every parameter vector is read in the order L_inf, K,
// t0, the same order as keys() and names().
class VonBertalanffy final : public GrowthCurve {
 public:
  std::string id() const override { return "vb"; }
  std::string title() const override { return "von Bertalanffy"; }
  std::vector<std::string> keys() const override { return {"linf", "k", "t0"}; }
  std::vector<std::string> names() const override { return {"L_inf", "K", "t0"}; }
  double length(double t, const Params& p) const override { return analysis::vb_length(t, p.head<3>()); }
  // The derivative is taken through e = exp(-K (t - t0)): dL/dL_inf = 1 - e, dL/dK = L_inf (t -
  // t0) e and dL/dt0 = -L_inf K e. The length is returned from the same e. At t = t0, e = 1, so
  // the length and g[0] are both 0.
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * (t - p(2)));
    g[0] = 1.0 - e;
    g[1] = p(0) * (t - p(2)) * e;
    g[2] = -p(0) * p(1) * e;
    return p(0) * (1.0 - e);
  }
  // The start values are StartData's own von Bertalanffy estimate, used unchanged.
  Params start(const StartData& data) const override { return data.vb(); }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y K deben ser positivos.";
    return {};
  }
  // Only L_inf and K are marked positive, matching invalid(); t0 may take either sign.
  std::vector<bool> positive() const override { return {true, true, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
  std::optional<double> vb_k(const Params& p) const override { return p(1); }
  std::optional<analysis::Vec3> as_vb(const Params& p) const override { return analysis::Vec3(p.head<3>()); }
};

}  // namespace

// The settings and age means are ignored, because this curve has no extra inputs.
std::unique_ptr<GrowthCurve> make_vb(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<VonBertalanffy>();
}

}  // namespace nalvi::models
