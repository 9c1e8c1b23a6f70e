// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/image_canvas.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace nalvi {
namespace {

// 96 dots per inch, so point sizes give the same pixel sizes everywhere.
constexpr int kDotsPerMeter = 3780;

QRgb to_qrgb(Rgb c) { return qRgb(c.r, c.g, c.b); }

// A coordinate system with no width or height is taken as a unit range.
double span(double a, double b) {
  const double d = b - a;
  return d == 0.0 ? 1.0 : d;
}

// nalvi-cli's standard error carries exactly the program's own messages, so
// Qt's diagnostics (such as the offscreen platform's note about a missing
// runtime folder) are dropped in the process that made its own application.
void quiet_qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

void ensure_gui_application() {
  if (QCoreApplication::instance() != nullptr) return;
  qInstallMessageHandler(quiet_qt_messages);
  static int argc = 3;
  static char arg0[] = "nalvi-cli";
  static char arg1[] = "-platform";
  static char arg2[] = "offscreen";
  static char* argv[] = {arg0, arg1, arg2, nullptr};
  static std::unique_ptr<QGuiApplication> app(new QGuiApplication(argc, argv));
}

ImageCanvas::ImageCanvas(int width_px, int height_px)
    : image_(width_px, height_px, QImage::Format_RGB32), width_(width_px), height_(height_px) {
  stride_ = image_.bytesPerLine() / static_cast<long>(sizeof(QRgb));
  image_.setDotsPerMeterX(kDotsPerMeter);
  image_.setDotsPerMeterY(kDotsPerMeter);
  image_.fill(Qt::white);
  font_ = QFont(QStringLiteral("Arial"));
  font_.setPointSizeF(8.25);
  font_.setStyleStrategy(QFont::NoAntialias);
  // Unhinted outlines: hinted monochrome glyphs come out broken at these
  // sizes (bold zeros split in two), and the result must not depend on a
  // platform's hinting settings.
  font_.setHintingPreference(QFont::PreferNoHinting);
  // Until Scale is called the system is the pixel grid itself.
  sx2_ = width_px;
  sy2_ = height_px;
}

// column = (x − x1) / (x2 − x1) · width, multiplied before dividing so that a
// coordinate on an exact pixel boundary (x = 102 on a 0..569 system 569 pixels
// wide) lands on that pixel rather than one to the left after rounding.
double ImageCanvas::toPixelX(double x) const { return (x - sx1_) * width_ / span(sx1_, sx2_); }
double ImageCanvas::toPixelY(double y) const { return (y - sy1_) * height_ / span(sy1_, sy2_); }

void ImageCanvas::Scale(float x1, float y1, float x2, float y2) {
  sx1_ = x1;
  sy1_ = y1;
  sx2_ = x2;
  sy2_ = y2;
}

void ImageCanvas::Cls() {
  image_.fill(Qt::white);
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(sy1_);
}

// Pixels are written straight into the image's memory: QImage::setPixel
// costs more than the drawing itself on charts of thousands of points. The
// pointer is taken afresh by every operation (bits() detaches the image from
// any copy made of it in between).
QRgb* ImageCanvas::pixels() { return reinterpret_cast<QRgb*>(image_.bits()); }

void ImageCanvas::setPixel(QRgb* pixels, long col, long row, Rgb c) {
  if (col < 0 || row < 0 || col >= width_ || row >= height_) return;
  pixels[row * stride_ + col] = to_qrgb(c);
}

void ImageCanvas::PSet(float x, float y, std::optional<Rgb> colour) {
  const double c = std::floor(toPixelX(x));
  const double r = std::floor(toPixelY(y));
  if (!std::isfinite(c) || !std::isfinite(r)) return;
  if (c < 0 || r < 0 || c >= width_ || r >= height_) return;
  setPixel(pixels(), static_cast<long>(c), static_cast<long>(r), colour.value_or(kBlack));
}

void ImageCanvas::Line(float x1, float y1, float x2, float y2) {
  rasterLine(toPixelX(x1), toPixelY(y1), toPixelX(x2), toPixelY(y2), kBlack);
}

// Clips the segment to a little more than the image, then walks it with
// Bresenham on whole pixels. An end that is cut is put exactly on the clip
// edge, with the other coordinate interpolated from the original ends, so
// far-away ends (1e30) neither overflow nor lose the line to cancellation, and
// the pixels of a segment inside the image never depend on clipping.
void ImageCanvas::rasterLine(double c0, double r0, double c1, double r1, Rgb colour) {
  if (!std::isfinite(c0) || !std::isfinite(r0) || !std::isfinite(c1) || !std::isfinite(r1)) return;
  const double lo_c = -2, hi_c = width_ + 2, lo_r = -2, hi_r = height_ + 2;
  const auto outcode = [&](double c, double r) {
    return (c < lo_c ? 1 : 0) | (c > hi_c ? 2 : 0) | (r < lo_r ? 4 : 0) | (r > hi_r ? 8 : 0);
  };
  const double oc0 = c0, or0 = r0, oc1 = c1, or1 = r1;
  // The point of the original segment where column c (or row r) is reached.
  const auto at_col = [&](double c) { return or0 + (or1 - or0) * ((c - oc0) / (oc1 - oc0)); };
  const auto at_row = [&](double r) { return oc0 + (oc1 - oc0) * ((r - or0) / (or1 - or0)); };
  int code0 = outcode(c0, r0), code1 = outcode(c1, r1);
  for (int guard = 0; guard < 8 && (code0 | code1) != 0; ++guard) {
    if ((code0 & code1) != 0) return;  // wholly on one outer side
    const bool first = code0 != 0;
    const int code = first ? code0 : code1;
    double c, r;
    if (code & 1) {
      c = lo_c;
      r = at_col(c);
    } else if (code & 2) {
      c = hi_c;
      r = at_col(c);
    } else if (code & 4) {
      r = lo_r;
      c = at_row(r);
    } else {
      r = hi_r;
      c = at_row(r);
    }
    if (!std::isfinite(c) || !std::isfinite(r)) return;
    if (first) {
      c0 = c;
      r0 = r;
      code0 = outcode(c0, r0);
    } else {
      c1 = c;
      r1 = r;
      code1 = outcode(c1, r1);
    }
  }
  if ((code0 | code1) != 0) return;
  const double a_c = c0, a_r = r0, b_c = c1, b_r = r1;
  long x = static_cast<long>(std::floor(a_c)), y = static_cast<long>(std::floor(a_r));
  const long xe = static_cast<long>(std::floor(b_c)), ye = static_cast<long>(std::floor(b_r));
  const long sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
  const long ax = std::labs(xe - x), ay = -std::labs(ye - y);
  long err = ax + ay;
  QRgb* const px = pixels();
  for (;;) {
    setPixel(px, x, y, colour);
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
  const double rp = std::fabs(static_cast<double>(radius) / span(sx1_, sx2_) * width_);
  if (!std::isfinite(cc) || !std::isfinite(cr) || !std::isfinite(rp)) return;
  const double reach = width_ + height_;
  // Wholly outside, or so large that no part of the outline can be seen.
  if (cc + rp < -1 || cr + rp < -1 || cc - rp > width_ || cr - rp > height_) return;
  if (rp > 4 * reach) return;
  const long r = std::lround(rp);
  const long cx = static_cast<long>(cc), cy = static_cast<long>(cr);
  QRgb* const image = pixels();
  if (r == 0) {
    setPixel(image, cx, cy, c);
    return;
  }
  long px = r, py = 0, err = 1 - r;
  while (px >= py) {
    setPixel(image, cx + px, cy + py, c);
    setPixel(image, cx + py, cy + px, c);
    setPixel(image, cx - py, cy + px, c);
    setPixel(image, cx - px, cy + py, c);
    setPixel(image, cx - px, cy - py, c);
    setPixel(image, cx - py, cy - px, c);
    setPixel(image, cx + py, cy - px, c);
    setPixel(image, cx + px, cy - py, c);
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
  if (std::isfinite(c) && std::isfinite(r) && std::fabs(c) < 1e6 && std::fabs(r) < 1e6) {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font_);
    painter.setPen(QColor(0, 0, 0));
    const QFontMetrics fm(font_, &image_);
    painter.drawText(QPoint(static_cast<int>(c), static_cast<int>(r) + fm.ascent()), s);
  }
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(current_y_ + TextHeight(text));
}

double ImageCanvas::TextWidth(const std::string& text) const {
  const QFontMetrics fm(font_, &image_);
  const int w = fm.horizontalAdvance(QString::fromUtf8(text.c_str(), static_cast<int>(text.size())));
  return static_cast<double>(w) / width_ * span(sx1_, sx2_);
}

double ImageCanvas::TextHeight(const std::string&) const {
  const QFontMetrics fm(font_, &image_);
  return static_cast<double>(fm.height()) / height_ * span(sy1_, sy2_);
}

void ImageCanvas::SetFontName(const std::string& name) { font_.setFamily(QString::fromStdString(name)); }
void ImageCanvas::SetFontBold(bool bold) { font_.setBold(bold); }
void ImageCanvas::SetFontSize(double points) { font_.setPointSizeF(points); }

}  // namespace nalvi
