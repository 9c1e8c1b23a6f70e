// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

#include "core/analysis/fit_analysis.h"
#include "render/plot.h"

// The fit analysis charts, shared by the window and nalvi-cli so that an
// export from either is the same drawing.
namespace nalvi::analysis_plots {

// The size nalvi-cli draws at (logical pixels; PNG exports multiply it).
inline constexpr QSize kExportSize{800, 600};

// A confidence level as a percentage without trailing zeros: "95 %", "99.5 %".
QString level_text(double level);

// Observations (translucent, so piles show), the fitted curve solid over the
// observed ages and dashed beyond them down to t0 and up to 1.2 times the
// largest age, and the confidence and prediction bands at the result's level.
plot::Plot growth_with_bands(const analysis::AnalysisResult& r);

// The dashed grey line at zero of a residual chart, from x `from` to `to`.
plot::LineSeries zero_line(double from, double to);

// Residuals (observed − fitted) against age, with the mean residual per age.
plot::Plot residuals_by_age(const analysis::AnalysisResult& r);

// Residuals against the fitted length.
plot::Plot residuals_by_fitted(const analysis::AnalysisResult& r);

}  // namespace nalvi::analysis_plots
