// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/start_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nalvi::models {

analysis::Vec3 vb_start(const AgeMeans& ages) {
  analysis::Sample sample;
  for (const auto& a : ages) sample.push_back({a.t, a.mean, a.w});
  return analysis::suggest_start(sample).b;
}

double means_ssq(const AgeMeans& ages, const std::function<double(double)>& curve) {
  double s = 0.0;
  for (const auto& a : ages) {
    const double r = a.mean - curve(a.t);
    if (!std::isfinite(r)) return std::numeric_limits<double>::infinity();
    s += a.w * r * r;
  }
  return s;
}

bool weighted_line(const AgeMeans& ages,
                   const std::function<std::optional<double>(const analysis::GrowthModel::Age&)>& y, double& a,
                   double& b) {
  double sw = 0.0, sx = 0.0, sy = 0.0;
  int used = 0;
  for (const auto& age : ages) {
    const std::optional<double> v = y(age);
    if (!v || !std::isfinite(*v)) continue;
    sw += age.w;
    sx += age.w * age.t;
    sy += age.w * *v;
    ++used;
  }
  if (used < 2 || !(sw > 0.0)) return false;
  const double mx = sx / sw, my = sy / sw;
  double sxx = 0.0, sxy = 0.0;
  for (const auto& age : ages) {
    const std::optional<double> v = y(age);
    if (!v || !std::isfinite(*v)) continue;
    sxx += age.w * (age.t - mx) * (age.t - mx);
    sxy += age.w * (age.t - mx) * (*v - my);
  }
  if (!(sxx > 0.0)) return false;
  b = sxy / sxx;
  a = my - b * mx;
  return std::isfinite(a) && std::isfinite(b);
}

double largest_mean(const AgeMeans& ages) {
  double m = 0.0;
  for (const auto& a : ages) m = std::max(m, a.mean);
  return m > 0.0 ? m : 1.0;
}

}  // namespace nalvi::models

#include "core/models/sigmoid_start.h"

namespace nalvi::models {

Params sigmoid_start(const AgeMeans& ages, const std::function<double(double x)>& transform,
                     const std::function<double(double t, double linf, double g, double ti)>& curve) {
  const double top = largest_mean(ages);
  Eigen::Vector3d best(1.2 * top, 0.3, ages.front().t);
  double best_ssq = std::numeric_limits<double>::infinity();
  for (double f = 1.01; f <= 4.0; f *= 1.03) {
    const double linf = f * top;
    double a = 0.0, b = 0.0;
    const bool ok = weighted_line(
        ages,
        [&](const analysis::GrowthModel::Age& x) -> std::optional<double> {
          if (!(x.mean > 0.0)) return std::nullopt;
          return transform(x.mean / linf);
        },
        a, b);
    if (!ok || !(b < 0.0)) continue;
    const double g = -b, ti = a / g;
    const double s = means_ssq(ages, [&](double t) { return curve(t, linf, g, ti); });
    if (s < best_ssq) {
      best_ssq = s;
      best = Eigen::Vector3d(linf, g, ti);
    }
  }
  return best;
}

}  // namespace nalvi::models
