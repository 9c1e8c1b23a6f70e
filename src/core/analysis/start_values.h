// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>

#include "core/analysis/least_squares.h"

namespace nalvi::analysis {

// Starting values from the data alone. For a fixed K the curve is linear in
// (L_inf, L_inf e^{K t0}) against e^{-K t}, so the per-age mean lengths are
// regressed on e^{-K t} (actual ages, gaps allowed, weighted by the age's
// weight) and K is chosen by a one-dimensional search; L_inf and t0 follow
// from the regression. When the means show no growth (no curvature, or a
// regression curve that does not rise towards a positive L_inf) robust values are used
// instead: L_inf just above the largest length, K and t0 from the line
// ln(1 - L/L_inf) = K t0 - K t.
struct Suggestion {
  Vec3 b = Vec3::Zero();
  bool fallback = false;  // the regression gave no growth
};

// Throws Failure when the sample has no positive weight.
Suggestion suggest_start(const Sample& sample);
// The same on the sample already grouped by age, with its largest length.
Suggestion suggest_start(const GrowthModel& model, double largest);

// The texts "Sugerir" writes into the three initial-value boxes: 4 decimals.
std::array<std::string, 3> suggestion_texts(const Suggestion& s);

}  // namespace nalvi::analysis
