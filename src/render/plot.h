// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QImage>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

class QPainter;

// Scientific x-y charts drawn with QPainter on any paint device: a widget, a
// QImage written as PNG, a QSvgGenerator. The same call draws all three, so an
// export is exactly what the window shows.
//
// A chart is plain data (Plot): translucent bands, lines, point series and
// axis titles. The axes take round tick values and always hold every band,
// line and point; a legend appears when more than one series has a name.
// Coordinates are mapped by hand (no flipped painter), so text stays upright.
namespace nalvi::plot {

enum class Marker { Circle, Square, Triangle, Diamond };
// Line styles that tell curves apart without colour (grey print).
enum class Stroke { Solid, Dashed, Dotted, DashDot, DashDotDot, LongDash };

// Points drawn as filled markers, translucent so that piles of equal points
// show darker.
struct PointSeries {
  QString name;  // "" keeps it out of the legend
  std::vector<double> x, y;
  // How many rows each point stands for (empty: one each). A point standing
  // for c rows is drawn once, as dark as c markers piled on each other.
  std::vector<double> count;
  QColor colour{40, 70, 140};
  Marker marker = Marker::Circle;
  double size = 7.0;      // marker width, logical pixels
  double opacity = 0.35;  // of the fill; the outline is twice as opaque
};

// A polyline through the points in the order given.
struct LineSeries {
  QString name;
  std::vector<double> x, y;
  QColor colour{20, 40, 110};
  Stroke stroke = Stroke::Solid;
  double width = 2.0;  // logical pixels
};

// The region between two curves over the same x values, filled translucent.
struct Band {
  QString name;
  std::vector<double> x, lower, upper;
  QColor colour{70, 110, 200};
  double opacity = 0.25;
};

struct Plot {
  QString title;  // optional, above the axes
  QString x_title, y_title;
  // Drawn in this order: bands under points under lines. Within a kind, in
  // the order given. The legend lists named series points, lines, bands.
  std::vector<Band> bands;
  std::vector<LineSeries> lines;
  std::vector<PointSeries> points;
};

// Each point series of more than kEveryRowUpTo points (past the old size
// limit of the data) keeps each distinct (x, y) pair once, with the number
// of its points as the count; smaller series are left as they are. Drawing
// then follows the distinct pairs, not the rows of the data.
void keep_distinct(Plot& plot);

// One axis: its limits and the round values where ticks go.
struct Axis {
  double lo = 0, hi = 1;
  std::vector<double> ticks;
  int decimals = 0;  // decimals of the tick labels
};

// Where a chart goes on a device of a given logical size: the rectangle of
// the axes and the two axes. Drawing and tests share it, so a test can probe
// the pixel where a value lands.
struct Layout {
  QRectF frame;  // the axes' rectangle, logical pixels
  Axis x, y;
  double px(double x) const;  // data x -> logical pixel column
  double py(double y) const;  // data y -> logical pixel row (up is up)
};

// Round tick values (1, 2 or 5 times a power of ten) covering [lo, hi] with
// about `target` intervals; the axis limits are [lo, hi] themselves.
Axis nice_axis(double lo, double hi, int target = 6);

// The layout of `plot` drawn into `area` with the fonts of `painter`'s device.
Layout layout(const Plot& plot, const QRectF& area, QPainter& painter);

// Draws `plot` into `area` (logical pixels) on `painter`, antialiased, white
// background included.
void draw(QPainter& painter, const QRectF& area, const Plot& plot);

// `plot` as an image of size × scale pixels (devices pixel ratio `scale`, so
// lines and text grow with it and the drawing is the same).
QImage image(const Plot& plot, QSize size, double scale = 1.0);
QByteArray png_bytes(const Plot& plot, QSize size, double scale = 1.0);
QByteArray svg_bytes(const Plot& plot, QSize size);

// The same, written to `path` (its bytes as given) through write_output_file:
// a failed save leaves an earlier file of that name intact. Throw Failure.
void save_png(const Plot& plot, const std::string& path, QSize size, double scale = 1.0);
void save_svg(const Plot& plot, const std::string& path, QSize size);

}  // namespace nalvi::plot
