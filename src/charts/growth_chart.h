#pragma once

#include "app/module1.h"
#include "charts/canvas.h"

namespace nalvi {

// Chart area of the growth-curve window: 9015 x 6255 twips.
inline constexpr int kGrowthChartWidth = 601;
inline constexpr int kGrowthChartHeight = 417;

// The growth-curve chart of L(t) = L_inf (1 - exp(-K (t - t0))) over the
// loaded observations. Throws Failure (e.g. exp overflow); what was drawn
// before the failure stays on the canvas.
void draw_growth_chart(Canvas& canvas, const Module1& s, double linf, double k, double t0);

}  // namespace nalvi
