// SPDX-License-Identifier: GPL-3.0-or-later
// The growth-curve chart's length axis holds every observation; where it
// already did, the chart is drawn as before.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>

#include "core/charts/growth_chart.h"
#include "core/data/data_file.h"
#include "render/image_canvas.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

class GrowthChartBounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_gui_application(); }

  int col(double x) const { return static_cast<int>(std::floor(canvas.toPixelX(static_cast<float>(x)))); }
  int row(double y) const { return static_cast<int>(std::floor(canvas.toPixelY(static_cast<float>(y)))); }
  bool dark(int c, int r) const { return qGray(canvas.Image().pixel(c, r)) < 128; }
  bool white(int c, int r) const { return (canvas.Image().pixel(c, r) & 0xFFFFFF) == 0xFFFFFF; }
  // A horizontal line crosses column c within a pixel of row r.
  bool lineAt(int c, int r) const { return dark(c, r - 1) || dark(c, r) || dark(c, r + 1); }

  ImageCanvas canvas{kGrowthChartWidth, kGrowthChartHeight};
};

// Ages 1..10 on L_inf 100, K 0.2, t0 0, every length between the first one
// (18) and L_inf: the bounds stay y_lo = 18, y_hi = 100 (dy = 82). By hand,
// with the picture scaled from 100 + 82/5 at row 0 to 18 − 82/5 at row 417,
// a length y sits at row (116.4 − y) / 114.8 · 417: the asymptote at 59.57,
// the horizontal axis (18 − 82/15) at 377.29.
TEST_F(GrowthChartBounds, ContainedDataDrawAsBefore) {
  const Workspace s = testing::make_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {18, 33, 45, 55, 63, 70, 75, 80, 83, 86});
  draw_growth_chart(canvas, s, 100, 0.2, 0);
  EXPECT_NEAR(canvas.toPixelY(100.0f), 59.57, 0.01);
  EXPECT_NEAR(canvas.toPixelY(static_cast<float>(18 - 82.0 / 15)), 377.29, 0.01);
  for (double t : {2.0, 5.0, 9.0}) {
    EXPECT_TRUE(lineAt(col(t), 59)) << "asymptote at t = " << t;
    EXPECT_TRUE(lineAt(col(t), 377)) << "axis at t = " << t;
    EXPECT_TRUE(white(col(t), 30)) << "above the asymptote at t = " << t;
  }
}

// croaker2.csv (317 fish, 200 to 496 mm) under L_inf 413.7, K 0.252, t0 −3:
// the curve starts at L(1) = 262.7, the first fish is 247 mm, yet age-2 fish
// are 200 mm and 14 fish are longer than 450 mm. Every fish is drawn inside
// the axes: its dot's pixel is inked, right of the length axis, above the age
// axis and below the top of the picture.
TEST_F(GrowthChartBounds, EveryObservationInsideTheAxes) {
  Workspace s;
  ASSERT_EQ(load_data_file(s, test_data("real/croaker2.csv")), LoadResult::Loaded);
  draw_growth_chart(canvas, s, 413.7, 0.252, -3);
  double shortest = s.talla(1), longest = s.talla(1);
  for (int i = 1; i <= s.n_datos; ++i) {
    shortest = std::min<double>(shortest, s.talla(i));
    longest = std::max<double>(longest, s.talla(i));
  }
  ASSERT_EQ(shortest, 200.0);
  ASSERT_EQ(longest, 496.0);
  // y_lo = 200, y_hi = 496: the axis row and the top of the length axis.
  const double dy = 496.0 - 200.0;
  const int axis_row = row(200 - dy / 15);
  const int axis_col = col(1 - 10.0 / 15);
  EXPECT_TRUE(lineAt(col(5), axis_row));
  EXPECT_TRUE(dark(axis_col, row(496 + dy / 15) + 1));
  for (int i = 1; i <= s.n_datos; ++i) {
    const int c = col(s.edad(i)), r = row(s.talla(i));
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_GT(c, axis_col);
    EXPECT_LT(r, axis_row);
    EXPECT_GT(r, 0);
    EXPECT_FALSE(white(c, r));
  }
  // The asymptote stays at L_inf, below the longest fish.
  EXPECT_TRUE(lineAt(col(5.5), row(413.7)));
  EXPECT_LT(row(496), row(413.7));
}

}  // namespace
}  // namespace nalvi
