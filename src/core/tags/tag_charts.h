// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "core/charts/canvas.h"
#include "core/tags/tag_methods.h"

// The tag-recapture plots as recipes on the drawing surface, in pixel
// coordinates of a width × height area: the annual increment against the mean
// length (with the line K·(L∞ − L) of the estimate), the increment against
// the time at liberty (with the fitted curves from three lengths at tagging),
// the residuals against the time at liberty and against L1 (Munro: its
// coefficient of variation against L∞ instead).
namespace nalvi::tags {

enum class TagPlot { RateVsMeanLength, IncrementVsTime, ResidualsVsTime, ResidualsVsLength, MunroCv };

inline constexpr int kTagChartWidth = 1000;
inline constexpr int kTagChartHeight = 760;

// One plot filling the surface (Scale and Cls included).
void draw_tag_plot(Canvas& canvas, TagPlot plot, const std::vector<TagRecord>& records, const TagFit& fit, double width,
                   double height);
// One plot in the given pixel rectangle of a surface already scaled to pixels.
void draw_tag_plot_at(Canvas& canvas, TagPlot plot, const std::vector<TagRecord>& records, const TagFit& fit,
                      double left, double top, double width, double height);

// The four plots of the fit in a 2 × 2 grid (what nalvi-cli saves).
void draw_tag_plots(Canvas& canvas, const std::vector<TagRecord>& records, const TagFit& fit, double width,
                    double height);

}  // namespace nalvi::tags
