// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "core/groups/group_analysis.h"
#include "render/plot.h"

namespace nalvi {

// The chart of a group comparison: each group's observations (its own colour
// and marker, told apart in grey print by the marker and by how dark it is)
// and its curve of the general model over its observed ages, the common curve
// dashed over all of them, a legend with the group names, axis titles.
plot::Plot group_plot(const groups::GroupAnalysis& a);

// The per-stratum chart: every group's observations and its own fitted curve
// (groups without one show their observations only).
plot::Plot strata_plot(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                       const groups::CurveModel& model);

}  // namespace nalvi
