// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include "cli/commands.h"
#include "core/analysis/fit_analysis.h"

namespace nalvi::cli {

// The PNG scale given by --escala (1, 2 or 4; 1 without it), or nothing when
// the text is none of those.
std::optional<int> png_scale(const Args& args);

// --png SALIDA [--escala S] and --svg SALIDA of analisis: the growth chart
// with its bands, as the analysis window draws it, at the export size.
// Throws Failure when a file cannot be written.
void save_analysis_charts(const Args& args, const analysis::AnalysisResult& r, int scale);

}  // namespace nalvi::cli
