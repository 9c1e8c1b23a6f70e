// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QColor>
#include <cmath>
#include <vector>

#include "core/charts/growth_chart.h"
#include "render/image_canvas.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

class GrowthChartPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_gui_application(); }

  // Ages 1..10, L_inf 100, K 0.2, t0 0; y_lo = 18 (the first length).
  void SetUp() override {
    s = testing::make_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {18, 33, 45, 55, 63, 70, 75, 80, 83, 86});
    draw_growth_chart(canvas, s, 100, 0.2, 0);
  }

  int col(double x) const { return static_cast<int>(std::floor(canvas.toPixelX(static_cast<float>(x)))); }
  int row(double y) const { return static_cast<int>(std::floor(canvas.toPixelY(static_cast<float>(y)))); }
  QRgb at(int c, int r) const { return canvas.Image().pixel(c, r) & 0xFFFFFF; }
  bool dark(int c, int r) const { return qGray(canvas.Image().pixel(c, r)) < 128; }
  // Black within one pixel of (c, r): a segment's midpoint, whatever its rounding.
  bool blackNear(int c, int r) const {
    for (int dc = -1; dc <= 1; ++dc) {
      for (int dr = -1; dr <= 1; ++dr) {
        if (at(c + dc, r + dr) == 0x000000) return true;
      }
    }
    return false;
  }
  int darkIn(int c0, int r0, int c1, int r1) const {
    int n = 0;
    for (int c = std::max(c0, 0); c <= std::min(c1, canvas.width() - 1); ++c) {
      for (int r = std::max(r0, 0); r <= std::min(r1, canvas.height() - 1); ++r) n += dark(c, r) ? 1 : 0;
    }
    return n;
  }
  double vb(double t) const { return 100 * (1 - std::exp(-0.2 * t)); }

  Workspace s;
  ImageCanvas canvas{kGrowthChartWidth, kGrowthChartHeight};
};

TEST_F(GrowthChartPixels, CurveDotsCirclesAndAsymptote) {
  // Each of the nine segments passes through its midpoint.
  for (int t = 1; t < 10; ++t) {
    EXPECT_TRUE(blackNear(col(t + 0.5), row((vb(t) + vb(t + 1)) / 2))) << "segment from t = " << t;
  }
  // Nothing is drawn beyond the last age along the curve's path.
  EXPECT_FALSE(blackNear(col(10.5), row(vb(10.5))));

  const int radius = static_cast<int>(std::lround(10.0 / 150 / 14 * kGrowthChartWidth));
  ASSERT_EQ(radius, 3);
  for (int i = 1; i <= 10; ++i) {
    const int c = col(s.edad(i)), r = row(s.talla(i));
    EXPECT_EQ(at(c, r), 0xFF0000u) << "dot " << i;
    EXPECT_EQ(at(c + radius, r), 0x0000FFu) << "circle " << i;
    EXPECT_EQ(at(c, r - radius), 0x0000FFu) << "circle " << i;
    EXPECT_EQ(at(c + 1, r + 1), 0xFFFFFFu) << "circle not filled " << i;
  }

  // The asymptote: the row of y = 100 is black from t = 1 to t = 11, and
  // white just outside.
  const int r100 = row(100);
  for (int c = col(1); c <= col(11); ++c) EXPECT_EQ(at(c, r100), 0x000000u) << "column " << c;
  EXPECT_EQ(at(col(11) + 3, r100), 0xFFFFFFu);

  // The axes at one fifteenth of each span outside the data.
  const int axis_row = row(18 - 82.0 / 15), axis_col = col(1 - 10.0 / 15);
  EXPECT_EQ(at(col(6), axis_row), 0x000000u);
  EXPECT_EQ(at(axis_col, row(60)), 0x000000u);
  EXPECT_EQ(at(col(6), axis_row + 2), 0xFFFFFFu);
}

TEST_F(GrowthChartPixels, LabelsSitInTheirBands) {
  const int text_h = row(100 + canvas.TextHeight("X")) - row(100);  // one text line in pixels
  const int text_w = col(1 + canvas.TextWidth("X")) - col(1);
  ASSERT_GT(text_h, 5);
  ASSERT_GT(text_w, 3);
  const int axis_row = row(18 - 82.0 / 15);

  // The age labels hang one text line below the horizontal axis, starting one
  // character width left of their value: "1" and "11".
  const int band_top = axis_row + text_h, band_bottom = axis_row + 2 * text_h;
  EXPECT_GT(darkIn(col(1) - text_w, band_top, col(1), band_bottom), 3);
  EXPECT_GT(darkIn(col(11) - text_w, band_top, col(11) + text_w, band_bottom), 3);
  // Between them the band stays empty, and nothing sits right under the axis.
  EXPECT_EQ(darkIn(col(3), band_top, col(9), band_bottom), 0);
  EXPECT_EQ(darkIn(col(1) - text_w, axis_row + 2, col(11) + text_w, band_top - 1), 0);

  // "100.0000" centred on the asymptote, "18.0000" a little above y_lo, both
  // starting dx/6 left of the first age, left of the vertical axis.
  const int label_left = col(1 - 10.0 / 6), axis_col = col(1 - 10.0 / 15);
  const int r100 = row(100);
  EXPECT_GT(darkIn(label_left, r100 - text_h / 2, axis_col - 1, r100 + text_h / 2), 10);
  const int low_top = row(18 + 8.2 + 1.5 * canvas.TextHeight("X"));
  EXPECT_GT(darkIn(label_left, low_top, axis_col - 1, low_top + text_h), 10);
  EXPECT_EQ(darkIn(0, 0, label_left - 2, canvas.height() - 1), 0);
}

TEST(GrowthChartEdges, DegenerateSpansDrawWithoutFailure) {
  ensure_gui_application();
  const Workspace s = testing::make_state({4, 4, 4}, {10, 20, 30});
  // All ages equal (dx = 1): no curve, but dots and circles.
  ImageCanvas same_age(kGrowthChartWidth, kGrowthChartHeight);
  ASSERT_NO_THROW(draw_growth_chart(same_age, s, 100, 0.2, 0));
  const QImage& img = same_age.Image();
  EXPECT_EQ(img.pixel(static_cast<int>(std::floor(same_age.toPixelX(4))),
                      static_cast<int>(std::floor(same_age.toPixelY(20)))) &
                0xFFFFFF,
            0xFF0000u);
  // L_inf 0: the curve is 0 everywhere and dy = 0.
  ImageCanvas flat(kGrowthChartWidth, kGrowthChartHeight);
  EXPECT_NO_THROW(draw_growth_chart(flat, s, 0, 0.2, 0));
}

}  // namespace
}  // namespace nalvi
