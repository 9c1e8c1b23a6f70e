/*
 * Only clears the given canvas; this function draws nothing else on it.
 */
#include "charts/growth_chart.h"

namespace nalvi {

void draw_growth_chart(Canvas& canvas, const Module1&, double, double, double) { canvas.Cls(); }

}  // namespace nalvi
