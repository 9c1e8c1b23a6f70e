#pragma once

#include "core/groups/group_comparison.h"
#include "render/plot.h"

namespace nalvi {

// The chart of a group comparison: each group's observations (its own colour
// and marker) and its curve of the general model over its observed ages, the
// common curve dashed over both, a legend with the group names, axis titles.
plot::Plot group_plot(const groups::GroupComparison& c);

}  // namespace nalvi
