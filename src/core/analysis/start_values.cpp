// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/start_values.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <boost/math/tools/minima.hpp>

#include "core/analysis/exponentials.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi::analysis {
namespace {

constexpr double kLogKLow = -6.907755278982137;  // ln 0.001
constexpr double kLogKHigh = 2.302585092994046;  // ln 10
constexpr int kGrid = 120;
constexpr double kFallbackK = 0.3;

// Weighted straight line y = a + b x through the per-age points.
struct Line {
  double a = 0.0, b = 0.0, rss = 0.0;
  bool ok = false;
};

template <class X, class Y>
Line weighted_line(const std::vector<GrowthModel::Age>& ages, X x_of, Y y_of) {
  double sw = 0.0, sx = 0.0, sy = 0.0;
  for (const auto& a : ages) {
    sw += a.w;
    sx += a.w * x_of(a);
    sy += a.w * y_of(a);
  }
  Line line;
  if (sw <= 0.0) return line;
  const double mx = sx / sw, my = sy / sw;
  double sxx = 0.0, sxy = 0.0;
  for (const auto& a : ages) {
    const double dx = x_of(a) - mx;
    sxx += a.w * (dx * dx);
    sxy += a.w * dx * (y_of(a) - my);
  }
  if (!(sxx > 0.0)) return line;
  line.b = sxy / sxx;
  line.a = my - line.b * mx;
  for (const auto& a : ages) {
    const double r = y_of(a) - (line.a + line.b * x_of(a));
    line.rss += a.w * (r * r);
  }
  line.ok = std::isfinite(line.a) && std::isfinite(line.b) && std::isfinite(line.rss);
  return line;
}

// For a given K the means against e^{-K (t - t_first)}: the curve is this
// line, with L_inf = a and t0 = t_first + ln(-b / a) / K. The line passes
// over the ages three times: each exponential is worked out once, in `x`.
Line line_for(const GrowthModel& model, double k, std::vector<double>& x) {
  const auto& ages = model.ages();
  x.resize(ages.size());
  decay_exponentials(model.times().data(), ages.size(), k, ages.front().t, x.data());
  return weighted_line(
      ages, [&](const GrowthModel::Age& a) { return x[static_cast<std::size_t>(&a - ages.data())]; },
      [](const GrowthModel::Age& a) { return a.mean; });
}

Vec3 robust(const std::vector<GrowthModel::Age>& ages, double largest) {
  const double linf = 1.05 * largest;
  const auto y_of = [&](const GrowthModel::Age& a) { return std::log(1.0 - a.mean / linf); };
  // ln(1 - L/L_inf) = K t0 - K t, over the ages whose mean is positive.
  std::vector<GrowthModel::Age> usable;
  for (const auto& a : ages) {
    if (a.mean > 0.0 && a.mean < linf) usable.push_back(a);
  }
  if (usable.size() >= 2) {
    const Line line = weighted_line(
        usable, [](const GrowthModel::Age& a) { return a.t; }, y_of);
    if (line.ok && line.b < 0.0) {
      const double k = -line.b;
      return Vec3(linf, k, line.a / k);
    }
  }
  // No growth at all: a moderate K and the curve through the youngest mean.
  const GrowthModel::Age& first = ages.front();
  const double m = std::clamp(first.mean, 0.0, 0.99 * linf);
  return Vec3(linf, kFallbackK, first.t + std::log(1.0 - m / linf) / kFallbackK);
}

}  // namespace

Suggestion suggest_start(const Sample& sample) {
  double largest = 0.0;
  for (const Point& p : sample) {
    if (p.w > 0.0) largest = std::max(largest, p.l);
  }
  return suggest_start(GrowthModel(sample), largest);
}

Suggestion suggest_start(const GrowthModel& model, double largest) {
  const auto& ages = model.ages();
  if (ages.empty()) throw Failure("No hay observaciones con peso para sugerir valores iniciales");
  if (!(largest > 0.0)) largest = 1.0;

  Suggestion s;
  if (ages.size() >= 3) {
    // Coarse scan of ln K, then Brent's method between the best point's
    // neighbours.
    int best = -1;
    double best_rss = 0.0;
    std::vector<double> x;
    const auto rss_at = [&](double log_k) {
      const Line l = line_for(model, std::exp(log_k), x);
      return l.ok ? l.rss : std::numeric_limits<double>::infinity();
    };
    const double step = (kLogKHigh - kLogKLow) / kGrid;
    for (int i = 0; i <= kGrid; ++i) {
      const double r = rss_at(kLogKLow + step * i);
      if (best < 0 || r < best_rss) {
        best = i;
        best_rss = r;
      }
    }
    if (best > 0 && best < kGrid && std::isfinite(best_rss)) {
      std::uintmax_t iterations = 200;
      const auto found = boost::math::tools::brent_find_minima(rss_at, kLogKLow + step * (best - 1),
                                                               kLogKLow + step * (best + 1), 40, iterations);
      const double k = std::exp(found.first);
      const Line l = line_for(model, k, x);
      // Growth means a positive asymptote approached from below.
      if (l.ok && l.a > 0.0 && l.b < 0.0) {
        const double t0 = ages.front().t + std::log(-l.b / l.a) / k;
        if (std::isfinite(t0)) {
          s.b = Vec3(l.a, k, t0);
          return s;
        }
      }
    }
  }
  s.b = robust(ages, largest);
  s.fallback = true;
  return s;
}

std::array<std::string, 3> suggestion_texts(const Suggestion& s) {
  return {format_4(s.b(0)), format_4(s.b(1)), format_4(s.b(2))};
}

}  // namespace nalvi::analysis
