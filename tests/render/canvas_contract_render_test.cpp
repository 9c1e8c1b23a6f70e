// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing contract every chart relies on, checked on the QImage surface.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>

#include "render/image_canvas.h"

namespace nalvi {
namespace {

class CanvasContract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_gui_application(); }
  // The method windows' chart area: 8535 x 5775 twips.
  ImageCanvas canvas{569, 385};

  QRgb at(int col, int row) const { return canvas.Image().pixel(col, row) & 0xffffff; }
  int count(QRgb colour) const {
    int n = 0;
    for (int r = 0; r < canvas.height(); ++r)
      for (int c = 0; c < canvas.width(); ++c) n += at(c, r) == (colour & 0xffffff);
    return n;
  }
};

constexpr QRgb kB = 0x000000;
constexpr QRgb kW = 0xffffff;
constexpr QRgb kR = 0xff0000;

TEST_F(CanvasContract, CornersMapToTheEdgesOfTheArea) {
  // A chart's system: upper value first, so y grows upward.
  canvas.Scale(-20, 120, 120, -20);
  canvas.Cls();
  EXPECT_DOUBLE_EQ(canvas.toPixelX(-20), 0.0);
  EXPECT_DOUBLE_EQ(canvas.toPixelX(120), 569.0);
  EXPECT_DOUBLE_EQ(canvas.toPixelY(120), 0.0);
  EXPECT_DOUBLE_EQ(canvas.toPixelY(-20), 385.0);
  // column = (x − x1) / (x2 − x1) · width: x = 50 -> 284.5, y = 0 -> row 330.
  EXPECT_DOUBLE_EQ(canvas.toPixelX(50), 284.5);
  EXPECT_DOUBLE_EQ(canvas.toPixelY(0), 330.0);

  canvas.PSet(-20, 120);
  canvas.PSet(119.9f, -19.9f);
  canvas.PSet(50, 0, Rgb{255, 0, 0});
  EXPECT_EQ(at(0, 0), kB);
  EXPECT_EQ(at(568, 384), kB);
  EXPECT_EQ(at(284, 330), kR);
  EXPECT_EQ(count(kB), 2);
}

TEST_F(CanvasContract, TextSizesCarryTheSignsOfTheSystem) {
  struct Case {
    float x1, y1, x2, y2;
    bool width_positive, height_positive;
  };
  const Case cases[] = {
      {-20, 120, 120, -20, true, false},   // y upward: height negative
      {0, 0, 569, 385, true, true},        // pixel-like system
      {120, 120, -20, -20, false, false},  // x1 > x2: width negative too
  };
  for (const auto& c : cases) {
    canvas.Scale(c.x1, c.y1, c.x2, c.y2);
    const double w = canvas.TextWidth("X"), h = canvas.TextHeight("X");
    EXPECT_EQ(w > 0, c.width_positive);
    EXPECT_EQ(h > 0, c.height_positive);
    EXPECT_NE(w, 0.0);
    EXPECT_NE(h, 0.0);
  }
  // In user units: twice the range, twice the size.
  canvas.Scale(0, 0, 569, 385);
  const double w1 = canvas.TextWidth("X");
  canvas.Scale(0, 0, 1138, 385);
  EXPECT_DOUBLE_EQ(canvas.TextWidth("X"), 2 * w1);
}

TEST_F(CanvasContract, FontChangesTheTextSize) {
  canvas.Scale(0, 0, 569, 385);
  const double h_default = canvas.TextHeight("X");
  canvas.SetFontName("Arial");
  canvas.SetFontBold(true);
  canvas.SetFontSize(8);
  const double w_bold8 = canvas.TextWidth("X");
  canvas.SetFontSize(16);
  EXPECT_GT(canvas.TextHeight("X"), h_default);
  EXPECT_GT(canvas.TextWidth("X"), w_bold8);
}

TEST_F(CanvasContract, CircleRadiusIsInHorizontalUnits) {
  // One horizontal unit per pixel, ten vertical units per pixel.
  canvas.Scale(0, 3850, 569, 0);
  canvas.Cls();
  canvas.Circle(200, 2000, 10);  // centre pixel (200, 185)
  EXPECT_EQ(at(210, 185), kB);
  EXPECT_EQ(at(190, 185), kB);
  EXPECT_EQ(at(200, 175), kB);
  EXPECT_EQ(at(200, 195), kB);
  EXPECT_EQ(at(200, 185), kW);  // outline only, not filled
  EXPECT_EQ(at(200, 184), kW);  // not squashed to a radius of 1 pixel
  canvas.Circle(400, 2000, 5, Rgb{0, 0, 255});
  EXPECT_EQ(at(405, 185), 0x0000ffu);
}

TEST_F(CanvasContract, LinesAreOnePixelWideAndReachBothEnds) {
  canvas.Scale(0, 0, 569, 385);
  canvas.Cls();
  canvas.Line(10, 20, 300, 20);
  for (int c = 10; c <= 300; ++c) EXPECT_EQ(at(c, 20), kB) << c;
  EXPECT_EQ(count(kB), 291);
  canvas.Cls();
  canvas.Line(5, 5, 5, 5);  // a point
  EXPECT_EQ(count(kB), 1);
}

TEST_F(CanvasContract, DrawingOutsideTheAreaIsClipped) {
  canvas.Scale(0, 100, 100, 0);
  canvas.Cls();
  canvas.PSet(-5, 50);
  canvas.PSet(50, 1e30f);
  canvas.Line(-1e30f, 50, 1e30f, 50);  // through the whole area
  canvas.Line(-50, -50, -10, -10);     // wholly outside
  canvas.Circle(0, 0, 20);             // a quarter shows
  canvas.Circle(-1e30f, 0, 1e30f);
  canvas.SetCurrentX(99);
  canvas.SetCurrentY(1);
  canvas.Print("0.0000");
  canvas.SetCurrentX(1e30f);
  canvas.Print("X");
  const int row = static_cast<int>(std::floor(canvas.toPixelY(50)));
  EXPECT_EQ(at(0, row), kB);
  EXPECT_EQ(at(568, row), kB);
  const int r20 = static_cast<int>(std::lround(20 * 5.69));
  EXPECT_EQ(at(r20, 384), kB);  // the quarter circle meets the bottom edge
}

TEST_F(CanvasContract, ZeroRangeIsAUnitRange) {
  canvas.Scale(5, 5, 5, 5);
  canvas.Cls();
  EXPECT_TRUE(std::isfinite(canvas.TextWidth("X")));
  EXPECT_TRUE(std::isfinite(canvas.TextHeight("X")));
  canvas.Line(5, 5, 5.5f, 5.5f);
  canvas.Circle(5, 5, 0.1f);
  canvas.PSet(5, 5);
  canvas.Print("X");
  EXPECT_EQ(at(0, 0), kB);
  // Only the zero range falls back: the other axis keeps its own scale.
  canvas.Scale(0, 7, 100, 7);
  EXPECT_DOUBLE_EQ(canvas.toPixelX(50), 284.5);
  EXPECT_DOUBLE_EQ(canvas.toPixelY(7.5), 192.5);
}

TEST_F(CanvasContract, ClsClearsAndPrintMovesOneLineDownToTheLeftEdge) {
  canvas.Scale(-20, 120, 120, -20);
  canvas.Line(-20, 0, 120, 0);
  canvas.SetCurrentX(50);
  canvas.SetCurrentY(60);
  canvas.Cls();
  EXPECT_EQ(count(kW), 569 * 385);
  EXPECT_FLOAT_EQ(canvas.CurrentX(), -20);
  EXPECT_FLOAT_EQ(canvas.CurrentY(), 120);

  canvas.SetCurrentX(50);
  canvas.SetCurrentY(60);
  canvas.Print("12.5000");
  EXPECT_FLOAT_EQ(canvas.CurrentX(), -20);
  EXPECT_FLOAT_EQ(canvas.CurrentY(), static_cast<float>(60 + canvas.TextHeight("X")));
  EXPECT_LT(canvas.CurrentY(), 60);  // lower on screen
}

TEST_F(CanvasContract, TextIsOpaqueOnlyWhereItsGlyphsAre) {
  canvas.Scale(0, 0, 569, 385);
  canvas.Cls();
  // A red pixel under a space stays red: the background is transparent.
  canvas.PSet(102, 102, Rgb{255, 0, 0});
  canvas.SetCurrentX(100);
  canvas.SetCurrentY(100);
  canvas.Print(" ");
  EXPECT_EQ(at(102, 102), kR);
  // Text is black and white only: no antialiasing.
  canvas.SetCurrentX(200);
  canvas.SetCurrentY(100);
  canvas.Print("Delta l(t) 0.1234 ¡L_Inf!");
  const int black = count(kB);
  EXPECT_GT(black, 20);
  EXPECT_EQ(black + count(kW) + 1, 569 * 385);
  // The glyphs sit below and right of the text position (top-left of the cell).
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 569; ++c) ASSERT_NE(at(c, r), kB) << c << "," << r;
}

}  // namespace
}  // namespace nalvi
