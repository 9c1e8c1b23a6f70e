// SPDX-License-Identifier: GPL-3.0-or-later
// von Bertalanffy with the length at age 0 given by the user (L0, e.g. the
// length at birth of an elasmobranch): L(t) = L_inf - (L_inf - L0) e^(-K t),
// two parameters; dL/dL_inf = 1 - e, dL/dK = (L_inf - L0) t e.
#include <cmath>

#include "core/data/failure.h"
#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

class VonBertalanffyFixedL0 final : public GrowthCurve {
 public:
  explicit VonBertalanffyFixedL0(double l0) : l0_(l0) {}
  std::string id() const override { return "vb-l0-fija"; }
  std::string title() const override { return "von Bertalanffy con L0 fija"; }
  std::vector<std::string> keys() const override { return {"linf", "k"}; }
  std::vector<std::string> names() const override { return {"L_inf", "K"}; }
  double length(double t, const Params& p) const override { return p(0) - (p(0) - l0_) * std::exp(-p(1) * t); }
  double length_gradient(double t, const Params& p, double* g) const override {
    const double e = std::exp(-p(1) * t);
    g[0] = 1.0 - e;
    g[1] = (p(0) - l0_) * t * e;
    return p(0) - (p(0) - l0_) * e;
  }
  Params start(const StartData& data) const override {
    // L_inf from the free curve; K from the line ln((L_inf - L) / (L_inf - L0)) = -K t.
    const AgeMeans& ages = data.ages();
    const analysis::Vec3& b = data.vb();
    double linf = std::max(b(0), 1.05 * largest_mean(ages));
    if (!(linf > l0_)) linf = l0_ + largest_mean(ages);
    double a = 0.0, slope = 0.0;
    double k = b(1) > 0.0 ? b(1) : 0.3;
    if (weighted_line(
            ages,
            [&](const analysis::GrowthModel::Age& x) -> std::optional<double> {
              const double q = (linf - x.mean) / (linf - l0_);
              if (!(q > 0.0) || x.t <= 0.0) return std::nullopt;
              return std::log(q) / x.t;  // -K at each age
            },
            a, slope)) {
      // The mean of -K over the ages (slope ignored): a robust K.
      double sw = 0.0, sk = 0.0;
      for (const auto& x : ages) {
        const double q = (linf - x.mean) / (linf - l0_);
        if (q > 0.0 && x.t > 0.0) {
          sw += x.w;
          sk += x.w * (-std::log(q) / x.t);
        }
      }
      if (sw > 0.0 && sk / sw > 0.0) k = sk / sw;
    }
    return Eigen::Vector2d(linf, k);
  }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y K deben ser positivos.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true}; }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
  std::optional<double> vb_k(const Params& p) const override { return p(1); }
  std::optional<analysis::Vec3> as_vb(const Params& p) const override {
    return analysis::Vec3(p(0), p(1), std::log1p(-l0_ / p(0)) / p(1));
  }

 private:
  double l0_;
};

}  // namespace

std::unique_ptr<GrowthCurve> make_vb_l0_fija(const CurveSettings& settings, const AgeMeans&) {
  if (!settings.l0) throw Failure("El modelo vb-l0-fija necesita la talla a la edad 0 (L0).");
  if (!std::isfinite(*settings.l0) || *settings.l0 < 0.0) throw Failure("L0 debe ser un número no negativo.");
  return std::make_unique<VonBertalanffyFixedL0>(*settings.l0);
}

}  // namespace nalvi::models
