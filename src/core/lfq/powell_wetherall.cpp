// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lfq/powell_wetherall.h"

#include <boost/math/distributions/students_t.hpp>
#include <cmath>

#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi::lfq {

PowellWetherall powell_wetherall(const LengthFrequency& data, double from, double to, double level) {
  PowellWetherall out;
  out.level = level;
  const std::size_t nc = data.classes();
  // Counts of each class are summed over every sample.
  std::vector<double> catch_(nc, 0.0);
  for (std::size_t s = 0; s < data.samples(); ++s) {
    for (std::size_t i = 0; i < nc; ++i) catch_[i] += data.counts[s][i];
  }
  const double half = data.width() / 2.0;
  // The tolerance scales with the largest midpoint, so a cut-off computed as midpoint − half still
  // matches from or to despite rounding.
  const double tol = 1e-9 * std::max(1.0, std::abs(data.midpoints.back()));
  double n_above = 0.0, sum_above = 0.0;
  std::vector<PowellWetherall::Point> rev;
  // Classes are walked from the largest down, accumulating the count and length sum at or above
  // each one. Classes with no fish at or above them are skipped.
  for (std::size_t i = nc; i-- > 0;) {
    n_above += catch_[i];
    sum_above += catch_[i] * data.midpoints[i];
    if (n_above <= 0.0) continue;
    PowellWetherall::Point p;
    p.l_prime = data.midpoints[i] - half;
    p.mean = sum_above / n_above;
    p.used = p.l_prime >= from - tol && p.l_prime <= to + tol;
    rev.push_back(p);
  }
  // The points are reversed so they run in ascending L′.
  out.points.assign(rev.rbegin(), rev.rend());
  double sx = 0.0, sy = 0.0;
  for (const auto& p : out.points) {
    if (!p.used) continue;
    ++out.n;
    sx += p.l_prime;
    sy += p.mean - p.l_prime;
  }
  // At least three points are needed, because the residual variance below uses n − 2 degrees of
  // freedom.
  if (out.n < 3) {
    throw Failure("Powell-Wetherall necesita al menos tres tallas de corte con peces entre " + shortest_text(from) +
                  " y " + shortest_text(to) + ".");
  }
  const double n = out.n, mx = sx / n, my = sy / n;
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (const auto& p : out.points) {
    if (!p.used) continue;
    const double dx = p.l_prime - mx, dy = (p.mean - p.l_prime) - my;
    sxx += dx * dx;
    sxy += dx * dy;
    syy += dy * dy;
  }
  out.b = div(sxy, sxx);
  out.a = my - out.b * mx;
  double rss = 0.0;
  for (const auto& p : out.points) {
    if (!p.used) continue;
    const double e = (p.mean - p.l_prime) - (out.a + out.b * p.l_prime);
    rss += e * e;
  }
  const double s2 = rss / (n - 2.0);
  const double var_b = s2 / sxx;
  const double var_a = s2 * (1.0 / n + mx * mx / sxx);
  const double cov_ab = -mx * s2 / sxx;
  out.se_a = std::sqrt(var_a);
  out.se_b = std::sqrt(var_b);
  out.r2 = syy > 0.0 ? 1.0 - rss / syy : 1.0;
  // The negated test also rejects a NaN slope.
  if (!(out.b < 0.0)) {
    throw Failure("La recta de Powell-Wetherall no desciende (pendiente " + shortest_text(out.b) +
                  "): no da L∞ con esas tallas de corte.");
  }
  // For example, a = 20 and b = −0.25 give L∞ = 80 and Z/K = −0.75/−0.25 = 3.
  out.linf = -out.a / out.b;
  out.z_k = -(1.0 + out.b) / out.b;
  const double q = out.a / out.b;
  // max clamps a slightly negative variance left by rounding to zero.
  out.se_linf = std::sqrt(std::max(0.0, var_a - 2.0 * q * cov_ab + q * q * var_b)) / std::abs(out.b);
  out.se_z_k = out.se_b / (out.b * out.b);
  // The interval is two-sided: level 0.95 takes the 0.975 quantile of t with n − 2 degrees of
  // freedom.
  const double t = boost::math::quantile(boost::math::students_t(n - 2.0), 1.0 - (1.0 - level) / 2.0);
  out.ic_linf = {out.linf - t * out.se_linf, out.linf + t * out.se_linf};
  out.ic_z_k = {out.z_k - t * out.se_z_k, out.z_k + t * out.se_z_k};
  checked(out.linf);
  checked(out.z_k);
  return out;
}

}  // namespace nalvi::lfq
