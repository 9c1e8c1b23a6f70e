// SPDX-License-Identifier: GPL-3.0-or-later
// Francis (1988): the von Bertalanffy curve through the mean lengths L1, L2,
// L3 at reference ages t1 < t3 and t2 = (t1 + t3) / 2. With r = (L3 - L2) /
// (L2 - L1) and m = 2 (t - t1) / (t3 - t1):
//   L(t) = L1 + (L3 - L1) (1 - r^m) / (1 - r^2).
// The parameters are lengths within the data, nearly uncorrelated, which is
// why this form converges where L_inf, K, t0 do not. As von Bertalanffy:
// K = -2 ln r / (t3 - t1), L_inf = L1 + (L3 - L1) / (1 - r^2),
// t0 = t1 + ln(1 - L1 / L_inf) / K.
#include <algorithm>
#include <cmath>

#include "core/data/failure.h"
#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

class Francis final : public GrowthCurve {
 public:
  Francis(double t1, double t3) : t1_(t1), t3_(t3) {}
  std::string id() const override { return "francis"; }
  std::string title() const override { return "von Bertalanffy de Francis"; }
  std::vector<std::string> keys() const override { return {"l1", "l2", "l3"}; }
  std::vector<std::string> names() const override { return {"L1", "L2", "L3"}; }
  double length(double t, const Params& p) const override {
    const double r = (p(2) - p(1)) / (p(1) - p(0));
    if (!(r > 0.0) || r == 1.0) return NAN;
    const double m = 2.0 * (t - t1_) / (t3_ - t1_);
    return p(0) + (p(2) - p(0)) * (1.0 - std::pow(r, m)) / (1.0 - r * r);
  }
  // F = (1 - r^m) / (1 - r^2), dF/dr = (-m r^(m-1) (1 - r^2) + 2 r (1 - r^m)) / (1 - r^2)^2;
  // dr/dL1 = r / (L2 - L1), dr/dL2 = -(L3 - L1) / (L2 - L1)^2, dr/dL3 = 1 / (L2 - L1).
  // r^(m-1) = r^m / r (r > 0 where the curve is defined).
  double length_gradient(double t, const Params& p, double* g) const override {
    const double d = p(1) - p(0);
    const double r = (p(2) - p(1)) / d;
    const double m = 2.0 * (t - t1_) / (t3_ - t1_);
    const double rm = std::pow(r, m);
    const double q = 1.0 - r * r;
    const double f = (1.0 - rm) / q;
    const double fr = (-m * (rm / r) * q + 2.0 * r * (1.0 - rm)) / (q * q);
    const double span = p(2) - p(0);
    g[0] = 1.0 - f + span * fr * (r / d);
    g[1] = span * fr * (-span / (d * d));
    g[2] = f + span * fr / d;
    if (!(r > 0.0) || r == 1.0) return NAN;
    return p(0) + span * (1.0 - rm) / q;
  }
  Params start(const StartData& data) const override {
    const AgeMeans& ages = data.ages();
    const analysis::Vec3& b = data.vb();
    const double t2 = 0.5 * (t1_ + t3_);
    Eigen::Vector3d p(analysis::vb_length(t1_, b), analysis::vb_length(t2, b), analysis::vb_length(t3_, b));
    if (invalid(p).empty()) return p;
    // No growth in the start curve: a gently bending line through the means.
    const double lo = ages.front().mean, hi = std::max(ages.back().mean, lo + 1.0);
    return Eigen::Vector3d(lo, lo + 0.55 * (hi - lo), hi);
  }
  std::string invalid(const Params& p) const override {
    if (!(p(1) > p(0) && p(2) > p(1))) return "Hace falta L1 < L2 < L3.";
    if (!(p(2) - p(1) < p(1) - p(0))) return "La curva no se curva hacia una asíntota (L3 - L2 >= L2 - L1).";
    return {};
  }
  std::vector<bool> positive() const override { return {false, false, false}; }
  std::optional<double> asymptote(const Params& p) const override {
    const auto v = as_vb(p);
    if (!v) return std::nullopt;
    return (*v)(0);
  }
  std::optional<double> vb_k(const Params& p) const override {
    const auto v = as_vb(p);
    if (!v) return std::nullopt;
    return (*v)(1);
  }
  std::optional<analysis::Vec3> as_vb(const Params& p) const override {
    const double r = (p(2) - p(1)) / (p(1) - p(0));
    if (!(r > 0.0 && r < 1.0)) return std::nullopt;
    const double k = -2.0 * std::log(r) / (t3_ - t1_);
    const double linf = p(0) + (p(2) - p(0)) / (1.0 - r * r);
    return analysis::Vec3(linf, k, t1_ + std::log1p(-p(0) / linf) / k);
  }
  std::string same_curve_as() const override { return "vb"; }

 private:
  double t1_, t3_;
};

}  // namespace

std::unique_ptr<GrowthCurve> make_francis(const CurveSettings& settings, const AgeMeans& ages) {
  const double t1 = settings.t1.value_or(ages.front().t);
  const double t3 = settings.t3.value_or(ages.back().t);
  if (!(std::isfinite(t1) && std::isfinite(t3) && t1 < t3)) {
    throw Failure("Las edades de referencia de Francis deben cumplir t1 < t3.");
  }
  return std::make_unique<Francis>(t1, t3);
}

}  // namespace nalvi::models
