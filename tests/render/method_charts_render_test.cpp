// SPDX-License-Identifier: GPL-3.0-or-later
// The method charts as pixels: axes on the rows and columns the recipes give,
// the data points set and ringed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "core/data/state.h"
#include "render/image_canvas.h"
#include "core/linear/method_charts.h"
#include "core/linear/methods.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

// Ages 1 to 4 with lengths that halve the remaining gap to 100 at each step (50, 75, 87.5, 93.75).
Workspace worked_example() { return testing::make_state({1, 2, 3, 4}, {50, 75, 87.5, 93.75}); }

// Pixel of a user point under the chart's scale, as the surface maps it.
struct Mapping {
  float x1, y1, x2, y2;
  // Scales x from x1..x2 onto 569 columns and floors the result. For Ford-Walford, x1 = -20 and x2
  // = 120, so col(0) = floor(20 * 569 / 140) = 81. The float cast matches the surface's float
  // arithmetic.
  long col(double x) const { return static_cast<long>(std::floor((static_cast<float>(x) - x1) * 569.0 / (x2 - x1))); }
  // y1 is the top limit and y2 the bottom, so the denominator is negative and rows grow downward.
  long row(double y) const { return static_cast<long>(std::floor((static_cast<float>(y) - y1) * 385.0 / (y2 - y1))); }
};

TEST(MethodChartPixels, AxesAndPointsWhereTheRecipeSays) {
  ensure_gui_application();
  struct Case {
    const char* name;
    std::function<void(Workspace&)> compute;
    void (*draw)(Canvas&, Workspace&);
    double x_min, x_max, y_min, y_max, y_axis;
  };
  const double ln50 = std::log(50.0), ln625 = std::log(6.25);
  const Case cases[] = {
      {"ford-walford", metodo_fordw, draw_fordw_chart, 0, 100, 0, 100, 0},
      {"gulland", metodo_gul, draw_gul_chart, 0, 100, 0, 50, -1},
      {"gulland-holt", metodo_gulh, draw_gulh_chart, 62.5, 100, 0, 25, -0.5},
      {"beverton-holt",
       [](Workspace& s) {
         s.linf_vb = 100;
         metodo_bevh(s);
       },
       draw_bevh_chart, 1, 4, ln625, ln50, ln625 - (ln50 - ln625) / 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh workspace, so no method's results carry into the next case.
    Workspace s = worked_example();
    c.compute(s);
    ImageCanvas canvas(kMethodChartWidth, kMethodChartHeight);
    c.draw(canvas, s);
    const QImage& img = canvas.Image();
    const auto black = [&](long col, long row) { return (img.pixel(int(col), int(row)) & 0xffffff) == 0; };
    const double dx = c.x_max - c.x_min, dy = c.y_max - c.y_min;
    // The view reaches one fifth of each data span past the data on every side.
    const Mapping m{static_cast<float>(c.x_min - dx / 5), static_cast<float>(c.y_max + dy / 5),
                    static_cast<float>(c.x_max + dx / 5), static_cast<float>(c.y_min - dy / 5)};

    // The vertical axis stands dx/15 left of x_min, and the horizontal axis sits at the case's
    // y_axis.
    const long axis_row = m.row(c.y_axis), axis_col = m.col(c.x_min - dx / 15);
    const long right = m.col(c.x_max + dx / 15), top = m.row(c.y_max + dy / 15);
    for (long col = axis_col; col <= right; ++col) EXPECT_TRUE(black(col, axis_row)) << "column " << col;
    for (long row = top; row <= axis_row; ++row) EXPECT_TRUE(black(axis_col, row)) << "row " << row;
    // The axis is one pixel wide and stops where the recipe says.
    EXPECT_FALSE(black((axis_col + right) / 2, axis_row - 1));
    // The pixel just past the right end and the one just above the top must be background.
    EXPECT_FALSE(black(right + 1, axis_row));
    EXPECT_FALSE(black(axis_col, top - 1));

    // This is dx/150 user units expressed in pixels. The window is 1.4 dx wide, so dx cancels: 569
    // / 210 ≈ 2.71, which rounds to 3.
    const long radius = std::lround(dx / 150 * 569.0 / (m.x2 - m.x1));
    EXPECT_EQ(radius, 3);
    // For each pair, the centre and the top and left of its ring are checked.
    for (int i = 1; i <= s.n_pares; ++i) {
      const long col = m.col(s.x_reg(i)), row = m.row(s.y_reg(i));
      EXPECT_TRUE(black(col, row)) << "point " << i;
      EXPECT_TRUE(black(col, row - radius)) << "circle top " << i;
      EXPECT_TRUE(black(col - radius, row)) << "circle left " << i;
    }
  }
}

}  // namespace
}  // namespace nalvi
