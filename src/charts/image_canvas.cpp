/*
 * Draws into a white RGB QImage through a user coordinate system: Scale stores the corners, and
 * toPixelX/toPixelY map user coordinates linearly onto the image, so a y range given from high to
 * low flips the picture. PSet, Line and Circle rasterize whole pixels themselves, and every write
 * passes through setPixel, which drops pixels outside the image. Print draws at a current position
 * that Cls resets to (sx1, sy1) and that each Print moves down one line, so Scale should come
 * before Cls and Print. Text goes through QPainter and QFontMetrics, which need a GUI application;
 * ensure_gui_application supplies an offscreen one.
 */
#include "charts/image_canvas.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace nalvi {
namespace {

// 96 dots per inch, so point sizes give the same pixel sizes everywhere.
constexpr int kDotsPerMeter = 3780;

QRgb to_qrgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// A coordinate system with no width or height is taken as a unit range.
double span(double a, double b) {
  // Example: after Scale(0, 0, 0, 10) the x span counts as 1, so toPixelX(0.5) gives half the
  // image width instead of dividing by zero.
  const double d = b - a;
  return d == 0.0 ? 1.0 : d;
}

}  // namespace

// Does nothing when any application object already exists, such as the desktop program's
// QApplication. Otherwise it creates one offscreen QGuiApplication that lives until exit. argc and
// argv are static because Qt keeps using them for the application's whole life.
void ensure_gui_application() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 3;
  static char arg0[] = "nalvi-cli";
  static char arg1[] = "-platform";
  static char arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  static std::unique_ptr<QGuiApplication> app(new QGuiApplication(argc, argv));
}

ImageCanvas::ImageCanvas(int width_px, int height_px) : image_(width_px, height_px, QImage::Format_RGB32) {
  image_.setDotsPerMeterX(kDotsPerMeter);
  image_.setDotsPerMeterY(kDotsPerMeter);
  image_.fill(Qt::white);
  font_ = QFont(QStringLiteral("Arial"));
  font_.setPointSizeF(8.25);
  font_.setStyleStrategy(QFont::NoAntialias);
  font_.setHintingPreference(QFont::PreferFullHinting);
  // Until Scale is called the system is the pixel grid itself.
  sx2_ = width_px;
  sy2_ = height_px;
}

// Example: with Scale(0, 100, 10, 0) on a 601 x 417 image, x = 5 gives 300.5 and y = 25 gives (25
// - 100) / -100 * 417 = 312.75, so a larger y is drawn higher.
double ImageCanvas::toPixelX(double x) const { return (x - sx1_) / span(sx1_, sx2_) * image_.width(); }
double ImageCanvas::toPixelY(double y) const { return (y - sy1_) / span(sy1_, sy2_) * image_.height(); }

void ImageCanvas::Scale(float x1, float y1, float x2, float y2) {
  sx1_ = x1;
  sy1_ = y1;
  sx2_ = x2;
  sy2_ = y2;
}

// Also moves the text position back to (sx1, sy1), where the next Print starts.
void ImageCanvas::Cls() {
  image_.fill(Qt::white);
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(sy1_);
}

void ImageCanvas::setPixel(long col, long row, Rgb c) {
  if (col < 0 || row < 0 || col >= image_.width() || row >= image_.height()) return;
  image_.setPixel(static_cast<int>(col), static_cast<int>(row), to_qrgb(c));
}

// The floor puts the point in the pixel that contains it. Non-finite and out-of-range values are
// dropped before the cast to long, which would be undefined for them. No colour means black.
void ImageCanvas::PSet(float x, float y, std::optional<Rgb> colour) {
  const double c = std::floor(toPixelX(x));
  const double r = std::floor(toPixelY(y));
  if (!std::isfinite(c) || !std::isfinite(r)) return;
  if (c < 0 || r < 0 || c >= image_.width() || r >= image_.height()) return;
  setPixel(static_cast<long>(c), static_cast<long>(r), colour.value_or(kBlack));
}

void ImageCanvas::Line(float x1, float y1, float x2, float y2) {
  rasterLine(toPixelX(x1), toPixelY(y1), toPixelX(x2), toPixelY(y2), kBlack);
}

// Clips the segment to a little more than the image (Liang-Barsky), then walks
// it with Bresenham on whole pixels. Far-away endpoints never overflow.
void ImageCanvas::rasterLine(double c0, double r0, double c1, double r1, Rgb colour) {
  if (!std::isfinite(c0) || !std::isfinite(r0) || !std::isfinite(c1) || !std::isfinite(r1)) return;
  const double lo_c = -2, hi_c = image_.width() + 2, lo_r = -2, hi_r = image_.height() + 2;
  double t0 = 0.0, t1 = 1.0;
  const double dc = c1 - c0, dr = r1 - r0;
  // For the left, right, top and bottom limits, p is the rate and q the distance inside. A segment
  // parallel to a limit and outside it draws nothing; otherwise t0 and t1 narrow to the part
  // inside. Example: c0 = -10, c1 = 10 gives t0 = (-10 + 2) / -20 = 0.4, so drawing starts at
  // column -2.
  const double p[4] = {-dc, dc, -dr, dr};
  const double q[4] = {c0 - lo_c, hi_c - c0, r0 - lo_r, hi_r - r0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      if (t > t1) return;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return;
      if (t < t1) t1 = t;
    }
  }
  // Clipped ends keep the original ends where nothing was cut, so the pixels of
  // a segment inside the image never depend on clipping arithmetic.
  const double a_c = t0 > 0.0 ? c0 + t0 * dc : c0, a_r = t0 > 0.0 ? r0 + t0 * dr : r0;
  const double b_c = t1 < 1.0 ? c0 + t1 * dc : c1, b_r = t1 < 1.0 ? r0 + t1 * dr : r1;
  long x = static_cast<long>(std::floor(a_c)), y = static_cast<long>(std::floor(a_r));
  const long xe = static_cast<long>(std::floor(b_c)), ye = static_cast<long>(std::floor(b_r));
  // This is all-octant Bresenham: one step may move both x and y, which draws diagonals, and the
  // walk stops only on the exact end pixel.
  const long sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
  const long ax = std::labs(xe - x), ay = -std::labs(ye - y);
  long err = ax + ay;
  for (;;) {
    setPixel(x, y, colour);
    if (x == xe && y == ye) break;
    const long e2 = 2 * err;
    if (e2 >= ay) {
      err += ay;
      x += sx;
    }
    if (e2 <= ax) {
      err += ax;
      y += sy;
    }
  }
}

// Midpoint circle of whole-pixel radius round(radius in pixels of the x axis).
void ImageCanvas::Circle(float x, float y, float radius, std::optional<Rgb> colour) {
  const Rgb c = colour.value_or(kBlack);
  const double cc = std::floor(toPixelX(x)), cr = std::floor(toPixelY(y));
  // Only the x scale sets the radius, so the circle stays round in pixels whatever the y scale.
  // For example, radius 1 with an x span of 10 on 601 pixels gives 60.1, drawn as 60.
  const double rp = std::fabs(static_cast<double>(radius) / span(sx1_, sx2_) * image_.width());
  if (!std::isfinite(cc) || !std::isfinite(cr) || !std::isfinite(rp)) return;
  const double reach = image_.width() + image_.height();
  // Wholly outside, or so large that no part of the outline can be seen.
  if (cc + rp < -1 || cr + rp < -1 || cc - rp > image_.width() || cr - rp > image_.height()) return;
  if (rp > 4 * reach) return;
  const long r = std::lround(rp);
  const long cx = static_cast<long>(cc), cy = static_cast<long>(cr);
  if (r == 0) {
    setPixel(cx, cy, c);
    return;
  }
  // Each step plots the eight symmetric points of one octant point; py rises by one each time, and
  // px falls when err is not negative.
  long px = r, py = 0, err = 1 - r;
  while (px >= py) {
    setPixel(cx + px, cy + py, c);
    setPixel(cx + py, cy + px, c);
    setPixel(cx - py, cy + px, c);
    setPixel(cx - px, cy + py, c);
    setPixel(cx - px, cy - py, c);
    setPixel(cx - py, cy - px, c);
    setPixel(cx + py, cy - px, c);
    setPixel(cx + px, cy - py, c);
    ++py;
    if (err < 0) {
      err += 2 * py + 1;
    } else {
      --px;
      err += 2 * (py - px) + 1;
    }
  }
}

void ImageCanvas::Print(const std::string& text) {
  const QString s = QString::fromUtf8(text.c_str(), static_cast<int>(text.size()));
  const double c = std::floor(toPixelX(current_x_));
  const double r = std::floor(toPixelY(current_y_));
  // The 1e6 bound keeps the int casts in range. When the check fails nothing is drawn, but the
  // position still advances.
  if (std::isfinite(c) && std::isfinite(r) && std::fabs(c) < 1e6 && std::fabs(r) < 1e6) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics fm(font_, &image_);
    // The baseline goes one ascent below the position, so the position marks the top of the text.
    painter.drawText(QPoint(static_cast<int>(c), static_cast<int>(r) + fm.ascent()), s);
  }
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(current_y_ + TextHeight(text));
}

double ImageCanvas::TextWidth(const std::string& text) const {
  const QFontMetrics fm(font_, &image_);
  const int w = fm.horizontalAdvance(QString::fromUtf8(text.c_str(), static_cast<int>(text.size())));
  // Converts the pixel advance back to user units: 60 pixels on a 601-pixel image with an x span
  // of 10 is about 0.998.
  return static_cast<double>(w) / image_.width() * span(sx1_, sx2_);
}

double ImageCanvas::TextHeight(const std::string&) const {
  const QFontMetrics fm(font_, &image_);
  return static_cast<double>(fm.height()) / image_.height() * span(sy1_, sy2_);
}

void ImageCanvas::SetFontName(const std::string& name) { font_.setFamily(QString::fromStdString(name)); }
void ImageCanvas::SetFontBold(bool bold) { font_.setBold(bold); }
void ImageCanvas::SetFontSize(double points) { font_.setPointSizeF(points); }

}  // namespace nalvi
