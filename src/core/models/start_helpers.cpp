// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/start_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nalvi::models {
namespace {

// The weighted line through the ages whose z is finite (z[i] for ages[i]).
bool line_through(const AgeMeans& ages, const std::vector<double>& z, double& a, double& b) {
  double sw = 0.0, sx = 0.0, sy = 0.0;
  int used = 0;
  for (std::size_t i = 0; i < ages.size(); ++i) {
    if (!std::isfinite(z[i])) continue;
    sw += ages[i].w;
    sx += ages[i].w * ages[i].t;
    sy += ages[i].w * z[i];
    ++used;
  }
  if (used < 2 || !(sw > 0.0)) return false;
  const double mx = sx / sw, my = sy / sw;
  double sxx = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < ages.size(); ++i) {
    if (!std::isfinite(z[i])) continue;
    sxx += ages[i].w * (ages[i].t - mx) * (ages[i].t - mx);
    sxy += ages[i].w * (ages[i].t - mx) * (z[i] - my);
  }
  if (!(sxx > 0.0)) return false;
  b = sxy / sxx;
  a = my - b * mx;
  return std::isfinite(a) && std::isfinite(b);
}

// Start of a three-parameter sigmoid (L_inf, rate g, inflection age ti) whose
// curve is linear in t after a transform z(L / L_inf) = -g t + g ti
// (Gompertz: ln(-ln x); logistic: ln(1/x - 1)): for each L_inf on a grid
// above the largest mean the line gives g and ti; the L_inf whose curve has
// the least squares wins.
template <class Transform, class Curve>
analysis::Vec3 sigmoid_start(const AgeMeans& ages, Transform transform, Curve curve) {
  const double top = largest_mean(ages);
  analysis::Vec3 best(1.2 * top, 0.3, ages.front().t);
  double best_ssq = std::numeric_limits<double>::infinity();
  std::vector<double> z(ages.size());
  for (double f = 1.01; f <= 4.0; f *= 1.03) {
    const double linf = f * top;
    for (std::size_t i = 0; i < ages.size(); ++i) z[i] = ages[i].mean > 0.0 ? transform(ages[i].mean / linf) : NAN;
    double a = 0.0, b = 0.0;
    if (!line_through(ages, z, a, b) || !(b < 0.0)) continue;
    const double g = -b, ti = a / g;
    // A sum of non-negative terms never falls: once at the best so far this
    // L_inf cannot win, and the rest of the ages need not be summed.
    double s = 0.0;
    for (const auto& x : ages) {
      const double r = x.mean - curve(x.t, linf, g, ti);
      if (!std::isfinite(r)) {
        s = std::numeric_limits<double>::infinity();
        break;
      }
      s += x.w * r * r;
      if (!(s < best_ssq)) break;
    }
    if (s < best_ssq) {
      best_ssq = s;
      best = analysis::Vec3(linf, g, ti);
    }
  }
  return best;
}

}  // namespace

const analysis::Vec3& StartData::vb() const {
  std::call_once(vb_once_, [this] {
    analysis::Sample sample;
    sample.reserve(ages_.size());
    for (const auto& a : ages_) sample.push_back({a.t, a.mean, a.w});
    vb_ = analysis::suggest_start(sample).b;
  });
  return *vb_;
}

const analysis::Vec3& StartData::logistic() const {
  std::call_once(logistic_once_, [this] {
    logistic_ = sigmoid_start(
        ages_, [](double x) { return x < 1.0 ? std::log(1.0 / x - 1.0) : NAN; },
        [](double t, double linf, double g, double ti) { return linf / (1.0 + std::exp(-g * (t - ti))); });
  });
  return *logistic_;
}

const analysis::Vec3& StartData::gompertz() const {
  std::call_once(gompertz_once_, [this] {
    gompertz_ = sigmoid_start(
        ages_, [](double x) { return x < 1.0 ? std::log(-std::log(x)) : NAN; },
        [](double t, double linf, double g, double ti) { return linf * std::exp(-std::exp(-g * (t - ti))); });
  });
  return *gompertz_;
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
  std::vector<double> z(ages.size());
  for (std::size_t i = 0; i < ages.size(); ++i) z[i] = y(ages[i]).value_or(NAN);
  return line_through(ages, z, a, b);
}

double largest_mean(const AgeMeans& ages) {
  double m = 0.0;
  for (const auto& a : ages) m = std::max(m, a.mean);
  return m > 0.0 ? m : 1.0;
}

}  // namespace nalvi::models
