// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/lfq/lfq_charts.h"
#include "render/plot.h"

namespace nalvi::lfq_plots {

// A length-frequency figure as a plot: rectangles as filled bands, then the
// lines and the points, with the figure's titles.
plot::Plot figure_plot(const lfq::Figure& f);

}  // namespace nalvi::lfq_plots
