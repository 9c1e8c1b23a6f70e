// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/repeated_sum.h"

#include <cfloat>
#include <cmath>

namespace nalvi {
namespace {

// One binade of a positive value: its lower edge and its grid spacing.
struct Binade {
  double lo;
  double u;
};

Binade binade_of(double a) {
  int e = 0;
  std::frexp(a, &e);  // a = f * 2^e, 0.5 <= f < 1
  const int lo_exp = e - 1;
  const int u_exp = lo_exp - (DBL_MANT_DIG - 1) < -1074 ? -1074 : lo_exp - (DBL_MANT_DIG - 1);
  return {std::ldexp(1.0, lo_exp), std::ldexp(1.0, u_exp)};
}

}  // namespace

double add_repeated_n(double acc, double t, std::uint64_t count) {
  if (count == 0) return acc;
  if (t == 0.0) return acc + t;  // every later addition leaves the value as it is
  while (count > 0) {
    // First plain addition: acc enters the binade whose grid it follows next.
    const double a1 = acc + t;
    --count;
    acc = a1;
    if (count == 0) break;
    if (!std::isfinite(a1)) return a1;  // inf + finite t stays inf
    if (a1 == 0.0) continue;

    // Work on magnitudes: rounding to nearest is symmetric in sign.
    const bool negative = a1 < 0.0;
    const double m1 = negative ? -a1 : a1;
    const double tm = negative ? -t : t;
    const Binade b = binade_of(m1);
    const double top = b.lo + (b.lo - b.u);  // largest value of the binade

    // Second plain addition: when it lands strictly inside the binade, the exact
    // sum was inside too, so it was rounded on the grid of the binade (to an even
    // multiple, if t falls on a half).
    const double m2 = m1 + tm;
    --count;
    acc = negative ? -m2 : m2;
    if (count == 0) break;
    if (!(m2 > b.lo && m2 < top)) continue;
    // Third: from the rounded m2 on, every addition inside the binade adds the
    // same multiple of the grid step as this one.
    const double m3 = m2 + tm;
    --count;
    acc = negative ? -m3 : m3;
    if (count == 0) break;
    if (!(m3 > b.lo && m3 < top)) continue;
    const double delta = m3 - m2;  // exact: both on the grid, |difference| <= 2^e
    if (delta == 0.0) break;       // t is below half a grid step: nothing changes any more

    // Safe additions end on [lo + u, top - u]: the exact sum, within u/2 of the
    // rounded one, then stays inside the binade.
    const double room = delta > 0.0 ? (top - b.u) - m3 : m3 - (b.lo + b.u);
    if (room <= 0.0) continue;
    double k = std::floor(room / std::fabs(delta));
    if (k > static_cast<double>(count)) k = static_cast<double>(count);
    // The quotient may have been rounded up; step back until the end is safe.
    while (k > 0.0) {
      const double end = m3 + k * delta;
      if (end >= b.lo + b.u && end <= top - b.u) break;
      k -= 1.0;
    }
    if (k <= 0.0) continue;
    const double m = m3 + k * delta;
    acc = negative ? -m : m;
    count -= static_cast<std::uint64_t>(k);
  }
  return acc;
}

}  // namespace nalvi
