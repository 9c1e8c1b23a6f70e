// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <utility>
#include <vector>

#include "core/data/failure.h"
#include "render/image_canvas.h"
#include "render/plot.h"

namespace nalvi::plot {
namespace {

TEST(NiceAxis, RoundTicksInsideTheLimits) {
  struct Case {
    double lo, hi;
    std::vector<double> ticks;
    int decimals;
  };
  const std::vector<Case> cases = {
      {0, 10, {0, 2, 4, 6, 8, 10}, 0},
      {-0.4, 10.4, {0, 2, 4, 6, 8, 10}, 0},
      {0.013, 0.087, {0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08}, 2},
      {-3.2, 47, {0, 10, 20, 30, 40}, 0},
      {-1.05, 0.05, {-1, -0.8, -0.6, -0.4, -0.2, 0}, 1},
      {120, 980, {200, 300, 400, 500, 600, 700, 800, 900}, 0},
  };
  for (const Case& c : cases) {
    const Axis a = nice_axis(c.lo, c.hi);
    EXPECT_EQ(a.lo, c.lo);
    EXPECT_EQ(a.hi, c.hi);
    ASSERT_EQ(a.ticks.size(), c.ticks.size()) << c.lo << " " << c.hi;
    for (std::size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(a.ticks[i], c.ticks[i], 1e-12);
    EXPECT_EQ(a.decimals, c.decimals) << c.lo << " " << c.hi;
    // Zero is written "0", never "-0".
    for (double t : a.ticks) EXPECT_FALSE(t == 0 && std::signbit(t));
  }
  // A single value still gives a usable axis around it.
  const Axis one = nice_axis(5, 5);
  EXPECT_LT(one.lo, 5);
  EXPECT_GT(one.hi, 5);
  EXPECT_GE(one.ticks.size(), 2u);
}

// Values far beyond 2^53 whose spread is a few units: the ticks could not
// advance, so the axis is refused in Spanish instead of looping; the same for
// a range too wide to compute. Bounded ticks otherwise, however large.
TEST(NiceAxis, AxesThatCannotBeDrawnAreAFailure) {
  const double big = std::ldexp(1.0, 60);
  const struct {
    double lo, hi;
  } refused[] = {{big, big + 512}, {-big - 512, -big}, {-1e308, 1e308}, {big, std::nextafter(big, 2 * big)}};
  for (const auto& c : refused) {
    try {
      nice_axis(c.lo, c.hi);
      ADD_FAILURE() << c.lo << " " << c.hi;
    } catch (const Failure& f) {
      EXPECT_EQ(f.description().rfind("No se puede dibujar el gráfico: un eje va de ", 0), 0u) << f.description();
    }
  }
  for (const auto& [lo, hi] : {std::pair{0.0, big}, std::pair{-1e300, 1e300}, std::pair{1e-300, 3e-300}}) {
    const Axis a = nice_axis(lo, hi);
    EXPECT_GE(a.ticks.size(), 2u);
    EXPECT_LE(a.ticks.size(), 12u);
  }
}

TEST(NiceAxis, APlotWithSuchValuesFailsToDrawInsteadOfHanging) {
  ensure_gui_application();
  Plot p;
  PointSeries obs;
  const double big = std::ldexp(1.0, 60);
  obs.x = {big, big + 256, big + 512};
  obs.y = {1, 2, 3};
  p.points.push_back(obs);
  EXPECT_THROW(image(p, QSize(200, 150)), Failure);
}

class PlotPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_gui_application(); }

  // Observations piled at (2, 40), one alone at (8, 30); a solid line, a
  // dashed line and a band between y = 10 and 20 over x 1..9.
  static Plot sample() {
    Plot p;
    p.x_title = "Edad";
    p.y_title = "Talla";
    PointSeries obs;
    obs.name = "Observaciones";
    obs.colour = QColor(0, 0, 200);
    obs.size = 10;
    for (int i = 0; i < 6; ++i) {
      obs.x.push_back(2);
      obs.y.push_back(40);
    }
    obs.x.push_back(8);
    obs.y.push_back(30);
    obs.x.push_back(0);  // the extremes set the axes
    obs.y.push_back(0);
    obs.x.push_back(10);
    obs.y.push_back(50);
    p.points.push_back(obs);
    LineSeries solid;
    solid.name = "Curva";
    solid.colour = QColor(200, 0, 0);
    solid.x = {1, 9};
    solid.y = {33, 33};
    p.lines.push_back(solid);
    LineSeries dashed;
    dashed.colour = QColor(0, 150, 0);
    dashed.stroke = Stroke::Dashed;
    dashed.x = {1, 9};
    dashed.y = {5, 5};
    p.lines.push_back(dashed);
    Band band;
    band.name = "Banda";
    band.colour = QColor(0, 0, 255);
    band.opacity = 0.3;
    band.x = {1, 5, 9};
    band.lower = {10, 10, 10};
    band.upper = {20, 20, 20};
    p.bands.push_back(band);
    return p;
  }

  void SetUp() override {
    plot = sample();
    img = image(plot, QSize(400, 300));
    QPainter painter(&img);
    L = layout(plot, QRectF(0, 0, 400, 300), painter);
  }

  QRgb at(double x, double y) const {
    return img.pixel(static_cast<int>(std::floor(L.px(x))), static_cast<int>(std::floor(L.py(y)))) & 0xFFFFFF;
  }

  Plot plot;
  QImage img;
  Layout L;
};

TEST_F(PlotPixels, EveryValueInsideTheAxes) {
  for (const auto& s : plot.points) {
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      // The whole marker, not just its centre.
      EXPECT_GT(L.px(s.x[i]) - s.size / 2, L.frame.left());
      EXPECT_LT(L.px(s.x[i]) + s.size / 2, L.frame.right());
      EXPECT_LT(L.py(s.y[i]) + s.size / 2, L.frame.bottom());
      EXPECT_GT(L.py(s.y[i]) - s.size / 2, L.frame.top());
    }
  }
  // Ticks at round values within the limits.
  EXPECT_EQ(L.x.ticks.front(), 0);
  EXPECT_EQ(L.x.ticks.back(), 10);
  EXPECT_LE(L.x.lo, 0);
  EXPECT_GE(L.y.hi, 50);
}

TEST_F(PlotPixels, FrameSeriesBandAndPiles) {
  const int mid_row = static_cast<int>(L.frame.center().y());
  const int mid_col = static_cast<int>(L.frame.center().x());
  // The frame: one black column on the left, one black row at the bottom.
  EXPECT_EQ(img.pixel(static_cast<int>(L.frame.left()), mid_row) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(img.pixel(mid_col, static_cast<int>(L.frame.bottom()) - 1) & 0xFFFFFF, 0x000000u);
  // Left of the tick labels and the y title is background.
  EXPECT_EQ(img.pixel(1, mid_row) & 0xFFFFFF, 0xFFFFFFu);

  // The solid red line.
  EXPECT_GT(qRed(at(6.3, 33)), 150);
  EXPECT_LT(qGreen(at(6.3, 33)), 80);
  // The dashed green line has gaps: along its row some pixels are green and
  // some are left white.
  int green = 0, white = 0;
  const int dash_row = static_cast<int>(std::floor(L.py(5)));
  for (int c = static_cast<int>(L.px(3)); c < static_cast<int>(L.px(7)); ++c) {
    const QRgb px = img.pixel(c, dash_row) & 0xFFFFFF;
    if (qGreen(px) > 100 && qRed(px) < 100) ++green;
    if (px == 0xFFFFFF) ++white;
  }
  EXPECT_GT(green, 10);
  EXPECT_GT(white, 10);

  // The band is a translucent blue, so the grid or white shows through it.
  const QRgb band = at(4.3, 15.3);
  EXPECT_GT(qBlue(band), 200);
  EXPECT_GT(qRed(band), 120);
  EXPECT_LT(qRed(band), 230);
  EXPECT_EQ(at(4.3, 25.3), 0xFFFFFFu);

  // A pile of six markers is darker than a single one.
  const QRgb pile = at(2, 40), single = at(8, 30);
  EXPECT_NE(single, 0xFFFFFFu);
  EXPECT_LT(qGray(pile), qGray(single));
}

// A curve crossing a marker is drawn over it: among thousands of fish the
// markers cover the data's whole band, and the curve must still show.
TEST_F(PlotPixels, CurvesOverThePoints) {
  Plot p = sample();
  p.points[0].x.push_back(5);
  p.points[0].y.push_back(33);  // on the solid red line
  const QImage drawn = image(p, QSize(400, 300));
  const QRgb px = drawn.pixel(static_cast<int>(std::floor(L.px(5))), static_cast<int>(std::floor(L.py(33)))) & 0xFFFFFF;
  EXPECT_GT(qRed(px), 150);
  EXPECT_LT(qBlue(px), 80);
}

TEST_F(PlotPixels, LegendOnlyWithMoreThanOneNamedSeries) {
  // With the legend, some corner of the axes holds its grey border; without
  // names there is none.
  const auto grey_pixels = [](const QImage& im) {
    int n = 0;
    for (int r = 0; r < im.height(); ++r)
      for (int c = 0; c < im.width(); ++c)
        if (im.pixel(c, r) == qRgb(150, 150, 150)) ++n;
    return n;
  };
  EXPECT_GT(grey_pixels(img), 40);
  Plot single = plot;
  single.bands[0].name.clear();
  single.lines[0].name.clear();
  EXPECT_EQ(grey_pixels(image(single, QSize(400, 300))), 0);
}

TEST_F(PlotPixels, ScaledExportsKeepTheDrawing) {
  for (double scale : {1.0, 2.0, 4.0}) {
    QImage png;
    ASSERT_TRUE(png.loadFromData(png_bytes(plot, QSize(400, 300), scale), "PNG"));
    EXPECT_EQ(png.size(), QSize(400 * scale, 300 * scale)) << scale;
    // The red line where it lies at scale 1, scaled.
    const QRgb px = png.pixel(static_cast<int>(L.px(6.3) * scale), static_cast<int>(std::floor(L.py(33) * scale)));
    EXPECT_GT(qRed(px), 150) << scale;
  }
}

// Points of every <polyline> and corners of every <path> in an SVG (a
// closed path repeats its first corner), and its texts.
struct SvgShapes {
  std::vector<int> polylines, paths;
  QStringList texts;
};

SvgShapes parse_svg(const QByteArray& svg) {
  SvgShapes out;
  QXmlStreamReader xml(svg);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto count = [&] {
      return static_cast<int>(xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts).size());
    };
    if (xml.name() == QLatin1String("polyline")) out.polylines.push_back(count());
    if (xml.name() == QLatin1String("path")) {
      const QString d = xml.attributes().value("d").toString();
      out.paths.push_back(static_cast<int>(d.count('M') + d.count('L')));
    }
    if (xml.name() == QLatin1String("text")) out.texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

TEST_F(PlotPixels, SvgHoldsTheCurvePointsAndTitles) {
  Plot p = plot;
  p.lines[0].x.clear();
  p.lines[0].y.clear();
  for (int i = 0; i <= 56; ++i) {
    p.lines[0].x.push_back(1 + 8.0 * i / 56);
    p.lines[0].y.push_back(45 - i * 0.1);
  }
  const SvgShapes svg = parse_svg(svg_bytes(p, QSize(640, 480)));
  EXPECT_EQ(std::count(svg.polylines.begin(), svg.polylines.end(), 57), 1);
  // The band: three points along each edge, closed.
  EXPECT_EQ(std::count(svg.paths.begin(), svg.paths.end(), 7), 1);
  EXPECT_TRUE(svg.texts.contains("Edad"));
  EXPECT_TRUE(svg.texts.contains("Talla"));
  EXPECT_TRUE(svg.texts.contains("Observaciones"));
}

TEST_F(PlotPixels, SavingWritesTheFileOrFailsInSpanish) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString png = dir.filePath("curva.png"), svg = dir.filePath("curva.svg");
  save_png(plot, png.toStdString(), QSize(200, 150), 2);
  save_svg(plot, svg.toStdString(), QSize(200, 150));
  EXPECT_EQ(QImage(png).size(), QSize(400, 300));
  QFile f(svg);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("<svg"));
  try {
    save_png(plot, dir.filePath("no/existe/curva.png").toStdString(), QSize(200, 150));
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_NE(std::string(e.what()).find("no existe"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace nalvi::plot
