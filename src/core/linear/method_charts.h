// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/state.h"
#include "core/charts/canvas.h"

// The charts of the four method windows, drawn from the state a method left
// behind. The Gulland, Gulland-Holt and Beverton-Holt charts reorder
// x_reg/y_reg with ordenar_por_x/ordenar_por_y while they work out their
// bounds. A failure (a coordinate beyond single precision) stops the drawing
// with what was drawn so far left on the canvas.
namespace nalvi {

// Chart area of the method windows: 8535 x 5775 twips.
inline constexpr int kMethodChartWidth = 569;
inline constexpr int kMethodChartHeight = 385;

void draw_fordw_chart(Canvas& canvas, Workspace& s);
void draw_gul_chart(Canvas& canvas, Workspace& s);
void draw_gulh_chart(Canvas& canvas, Workspace& s);
void draw_bevh_chart(Canvas& canvas, Workspace& s);

}  // namespace nalvi
