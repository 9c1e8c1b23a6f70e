// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "core/charts/canvas.h"

namespace nalvi {

// Whether a chart recipe fails when drawn on a width_px x height_px surface,
// found without drawing, so that a command that only has to know it needs no
// graphics library. The result is "" when the chart draws and the failure's
// text when it fails. Text sizes come from the font, which only a real
// surface knows; the recipe is tried with text from none to far larger than
// any label, and when those tries disagree (coordinates at the limit of
// single precision) the answer is nothing: only a real drawing can tell.
// Each try runs the recipe, so the recipe must leave its data as it found it.
std::optional<std::string> probe_drawing(const ChartRecipe& recipe, int width_px, int height_px);

}  // namespace nalvi
