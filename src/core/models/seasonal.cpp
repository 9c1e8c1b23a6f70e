// SPDX-License-Identifier: GPL-3.0-or-later
// Seasonal von Bertalanffy (Somers 1988):
//   L(t) = L_inf (1 - exp(-K (t - t0) - S(t) + S(t0))),
//   S(t) = (C K / 2π) sin(2π (t - ts)), 0 <= C <= 1.
// With x the exponent's argument and w(t) = 2π (t - ts):
//   dx/dK = (t - t0) + (C / 2π)(sin w(t) - sin w(t0)),
//   dx/dt0 = -K (1 + C cos w(t0)), dx/dC = (K / 2π)(sin w(t) - sin w(t0)),
//   dx/dts = C K (cos w(t0) - cos w(t)); dL/dθ = L_inf e^(-x) dx/dθ.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "core/data/failure.h"
#include "core/models/start_helpers.h"

namespace nalvi::models {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

class Seasonal final : public GrowthCurve {
 public:
  std::string id() const override { return "estacional"; }
  std::string title() const override { return "von Bertalanffy estacional (Somers)"; }
  std::vector<std::string> keys() const override { return {"linf", "k", "t0", "c", "ts"}; }
  std::vector<std::string> names() const override { return {"L_inf", "K", "t0", "C", "ts"}; }
  double length(double t, const Params& p) const override { return p(0) * (1.0 - std::exp(-x(t, p))); }
  double length_gradient(double t, const Params& p, double* g) const override {
    const double wt = kTwoPi * (t - p(4)), w0 = kTwoPi * (p(2) - p(4));
    const double sin_t = std::sin(wt), sin_0 = std::sin(w0);
    const double s = p(3) * p(1) / kTwoPi;
    const double e = std::exp(-(p(1) * (t - p(2)) + s * sin_t - s * sin_0));  // as x(t, p)
    const double f = p(0) * e;
    const double ds = sin_t - sin_0;
    const double cos_0 = std::cos(w0);
    g[0] = 1.0 - e;
    g[1] = f * ((t - p(2)) + p(3) / kTwoPi * ds);
    g[2] = f * (-p(1) * (1.0 + p(3) * cos_0));
    g[3] = f * (p(1) / kTwoPi * ds);
    g[4] = f * (p(3) * p(1) * (cos_0 - std::cos(wt)));
    return p(0) * (1.0 - e);
  }
  Params start(const StartData& data) const override {
    // The von Bertalanffy start with a moderate oscillation; the phase with
    // the least squares among four quarters of the year.
    const AgeMeans& ages = data.ages();
    const analysis::Vec3& b = data.vb();
    Params best(5);
    double best_ssq = INFINITY;
    for (double ts : {0.0, 0.25, 0.5, 0.75}) {
      Params p(5);
      p << b(0), b(1), b(2), 0.5, ts;
      const double s = means_ssq(ages, [&](double t) { return length(t, p); });
      if (s < best_ssq) {
        best_ssq = s;
        best = p;
      }
    }
    return best;
  }
  std::string invalid(const Params& p) const override {
    if (!(p(0) > 0.0 && p(1) > 0.0)) return "L_inf y K deben ser positivos.";
    if (!(p(3) >= 0.0 && p(3) <= 1.0)) return "C debe estar entre 0 y 1.";
    return {};
  }
  std::vector<bool> positive() const override { return {true, true, false, false, false}; }
  analysis::Box box() const override {
    return {{-INFINITY, -INFINITY, -INFINITY, 0.0, -INFINITY}, {INFINITY, INFINITY, INFINITY, 1.0, INFINITY}};
  }
  std::optional<double> asymptote(const Params& p) const override { return p(0); }
  std::optional<double> vb_k(const Params& p) const override { return p(1); }

 private:
  static double x(double t, const Params& p) {
    const double s = p(3) * p(1) / kTwoPi;
    return p(1) * (t - p(2)) + s * std::sin(kTwoPi * (t - p(4))) - s * std::sin(kTwoPi * (p(2) - p(4)));
  }
};

}  // namespace

std::unique_ptr<GrowthCurve> make_estacional(const CurveSettings&, const AgeMeans& ages) {
  // The oscillation is seen only through ages at different times of year:
  // with fewer than three distinct fractions of the year, C and ts are not
  // determined.
  std::set<double> fractions;
  for (const auto& a : ages) fractions.insert(a.t - std::floor(a.t));
  if (fractions.size() < 3) {
    throw Failure(fractions.size() == 1 && *fractions.begin() == 0.0
                      ? "El modelo estacional necesita edades fraccionarias (fecha de captura dentro del año): con "
                        "edades enteras la oscilación estacional no queda determinada."
                      : "El modelo estacional necesita edades en al menos tres momentos distintos del año: con menos, "
                        "la oscilación estacional no queda determinada.");
  }
  return std::make_unique<Seasonal>();
}

}  // namespace nalvi::models
