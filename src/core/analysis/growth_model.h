// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

#include <Eigen/Core>

// The von Bertalanffy curve L(t) = L_inf (1 - exp(-K (t - t0))) with its
// analytic gradient, for the fit analysis. Parameter order everywhere:
// L_inf, K, t0.
namespace nalvi::analysis {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;

inline double vb_length(double t, const Vec3& b) { return b(0) * (1.0 - std::exp(-b(1) * (t - b(2)))); }

// dL/dL_inf = 1 - e, dL/dK = L_inf (t - t0) e, dL/dt0 = -L_inf K e, with
// e = exp(-K (t - t0)).
inline Vec3 vb_gradient(double t, const Vec3& b) {
  const double e = std::exp(-b(1) * (t - b(2)));
  return Vec3(1.0 - e, b(0) * (t - b(2)) * e, -b(0) * b(1) * e);
}

}  // namespace nalvi::analysis
