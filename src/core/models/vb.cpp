// SPDX-License-Identifier: GPL-3.0-or-later
// von Bertalanffy: L(t) = L_inf (1 - e^(-K (t - t0))), the analysis' own
// curve and gradient (analysis/growth_model.h), so its fit is the same.
#include <cmath>

#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

class VonBertalanffy final : public GrowthCurve {
 public:
  std::string id() const override { return "vb"; }
  std::string title() const override { return "von Bertalanffy"; }
  std::vector<std::string> keys() const override { return {"linf", "k", "t0"}; }
  std::vector<std::string> names() const override { return {"L_inf", "K", "t0"}; }
  double length(double t, const Params& p) const override { return analysis::vb_length(t, p.head<3>()); }
  void gradient(double t, const Params& p, Eigen::Ref<Eigen::VectorXd> g) const override {
    g = analysis::vb_gradient(t, p.head<3>());
  }
  Params start(const AgeMeans& ages) const override { return vb_start(ages); }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y K deben ser positivos.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true, false}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
  std::optional<double> vb_k(const Params& p) const override { return p(1); }
  std::optional<analysis::Vec3> as_vb(const Params& p) const override { return analysis::Vec3(p.head<3>()); }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_vb(const CurveSettings&, const AgeMeans&) {
  return std::make_unique<VonBertalanffy>();
}

}  // namespace nalvi::models
