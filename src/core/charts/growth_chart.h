// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/state.h"
#include "core/charts/canvas.h"

namespace nalvi {

// Chart area of the growth-curve window: 9015 x 6255 twips.
inline constexpr int kGrowthChartWidth = 601;
inline constexpr int kGrowthChartHeight = 417;
// Chart area of the method comparison window: 10455 x 7455 twips.
inline constexpr int kComparisonChartWidth = 697;
inline constexpr int kComparisonChartHeight = 497;

// The von Bertalanffy length at age t: L(t) = L_inf (1 - exp(-K (t - t0))).
// Throws Failure when the exponential or the product overflows.
double von_bertalanffy(double t, double linf, double k, double t0);

// The growth-curve chart of L(t) over the loaded observations: axes one
// fifteenth of each span outside the data, the curve through t = a1, a1 + 1,
// ... while t <= an, red dots and blue circles at the observations, the
// asymptote at L_inf and four labels. The length axis runs from the lower of
// the first observation and the curve's first value (or the shortest
// observation, if shorter) up to L_inf (or the longest observation, if
// longer). `clear_first` adds the extra Cls before
// Scale that the comparison window does. Throws Failure (exp overflow, no
// observations, more than 32767 curve points); what was drawn before the
// failure stays on the canvas.
void draw_growth_chart(Canvas& canvas, const Workspace& s, double linf, double k, double t0, bool clear_first = false);

}  // namespace nalvi
