// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/charts/canvas.h"
#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/powell_wetherall.h"

// The length-frequency charts as plain data (filled rectangles, lines,
// points, titles): the window and nalvi-cli hand the same figure to the
// render library, so a saved chart is what the window shows.
namespace nalvi::lfq {

struct Figure {
  struct Rect {
    double x0, x1, y0, y1;
    Rgb colour;
    double opacity = 1.0;
  };
  struct Polyline {
    std::string name;  // "" keeps it out of the legend
    std::vector<double> x, y;
    Rgb colour;
    bool dashed = false;
    double width = 1.5;
  };
  struct Points {
    std::string name;
    std::vector<double> x, y;
    Rgb colour;
    double size = 7.0;
    double opacity = 0.8;
  };
  std::string title, x_title, y_title;
  std::vector<Rect> rects;
  std::vector<Polyline> lines;
  std::vector<Points> points;
};

inline constexpr Rgb kPositiveBar{30, 45, 90};
inline constexpr Rgb kNegativeBar{175, 190, 215};

// The restructured samples on a time axis: at each sample date a histogram
// on its side, positive values dark to the right of the date, negative ones
// light to the left; with `curve`, the growth curves of its cohorts.
Figure restructured_figure(const LengthFrequency& data, const Restructured& r, const std::optional<GrowthCurve>& curve);

// The raw samples the same way (counts, scaled per sample).
Figure raw_figure(const LengthFrequency& data, const std::optional<GrowthCurve>& curve);

// The response surface as a heat map of Rn over L∞ × K, the cells of the
// region marked, the best cell apart.
Figure surface_figure(const Surface& s, const Region& region, const GrowthCurve& best);

// L̄ − L′ against L′, the points used filled, the fitted line over them.
Figure powell_wetherall_figure(const PowellWetherall& pw);

}  // namespace nalvi::lfq
