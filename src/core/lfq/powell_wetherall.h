// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <vector>

#include "core/lfq/length_frequency.h"

// Powell-Wetherall (Powell 1979; Wetherall et al. 1987): in a steady-state
// catch, the mean length L̄ of the fish at or above a cut-off L′ satisfies
// L̄ − L′ = a + b L′ with L∞ = −a/b and Z/K = −(1 + b)/b.
namespace nalvi::lfq {

struct PowellWetherall {
  struct Point {
    double l_prime = 0.0;  // lower limit of the class
    double mean = 0.0;     // mean length of the fish in that class and above (midpoints)
    bool used = false;
  };
  std::vector<Point> points;  // every class with fish at or above it
  int n = 0;                  // points in the regression
  double a = 0.0, b = 0.0, se_a = 0.0, se_b = 0.0, r2 = 0.0;
  double level = 0.95;
  double linf = 0.0, se_linf = 0.0;
  std::array<double, 2> ic_linf{};
  double z_k = 0.0, se_z_k = 0.0;
  std::array<double, 2> ic_z_k{};
};

// Catches summed over every sample; the regression uses the cut-offs L′ with
// from ≤ L′ ≤ to. Standard errors by the delta method from the covariance of
// a and b: SE(L∞)² = (Var a − 2 (a/b) Cov(a,b) + (a/b)² Var b)/b², SE(Z/K) =
// SE(b)/b²; intervals estimate ± t(n−2) SE.
PowellWetherall powell_wetherall(const LengthFrequency& data, double from, double to, double level = 0.95);

}  // namespace nalvi::lfq
