// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/painter_canvas.h"

#include <QFontMetricsF>
#include <QString>
#include <cmath>

namespace nalvi {
namespace {

// A zero-width scale is treated as width 1, so mapping never divides by zero.
double span(double a, double b) {
  const double d = b - a;
  return d == 0.0 ? 1.0 : d;
}

QColor to_qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }

QString utf8(const std::string& text) { return QString::fromUtf8(text.c_str(), static_cast<int>(text.size())); }

// Far-away ends (1e30) are left out rather than handed to the paint engine.
constexpr double kReach = 1.0e6;

}  // namespace

// Until Scale is called, user units equal logical pixels (0..width, 0..height), and text uses
// Arial at 8.25 points.
PainterCanvas::PainterCanvas(QPainter& painter, int width, int height)
    : painter_(painter), width_(width), height_(height) {
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  font_ = QFont(QStringLiteral("Arial"));
  font_.setPointSizeF(8.25);
  sx2_ = width;
  sy2_ = height;
}

// Draws any polyline still pending when drawing ends.
PainterCanvas::~PainterCanvas() { flush(); }

QPointF PainterCanvas::toPixel(double x, double y) const {
  // A reversed scale maps through a negative span. For example, Scale(0,100,10,0) on 400x300 sends
  // x=5 to 200 and y=25 to (25−100)·300/(−100) = 225.
  return {(x - sx1_) * width_ / span(sx1_, sx2_), (y - sy1_) * height_ / span(sy1_, sy2_)};
}

bool PainterCanvas::usable(const QPointF& p) const {
  return std::isfinite(p.x()) && std::isfinite(p.y()) && std::fabs(p.x()) < kReach && std::fabs(p.y()) < kReach;
}

void PainterCanvas::flush() {
  // A lone pending point draws nothing. Pending lines are always black and one pixel wide.
  if (pending_.size() >= 2) {
    painter_.setPen(QPen(QColor(0, 0, 0), 1.0));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(pending_);
  }
  pending_.clear();
}

void PainterCanvas::Scale(float x1, float y1, float x2, float y2) {
  // Pending points were mapped under the old scale, so they are drawn before the scale changes.
  flush();
  sx1_ = x1;
  sy1_ = y1;
  sx2_ = x2;
  sy2_ = y2;
}

void PainterCanvas::Cls() {
  // Pending points are discarded rather than drawn, since the white fill would cover them.
  pending_.clear();
  painter_.fillRect(QRectF(0, 0, width_, height_), Qt::white);
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(sy1_);
}

void PainterCanvas::Line(float x1, float y1, float x2, float y2) {
  // Pixel centres, as the bitmap's one-pixel lines run through them.
  const QPointF a = toPixel(x1, y1) + QPointF(0.5, 0.5);
  const QPointF b = toPixel(x2, y2) + QPointF(0.5, 0.5);
  // If either end is unusable, the whole segment is dropped and the pending polyline is left as it
  // is.
  if (!usable(a) || !usable(b)) return;
  // A segment that starts where the last one ended extends the polyline. For example,
  // Line(0,0,1,1) then Line(1,1,2,0) make one three-point polyline.
  if (pending_.isEmpty() || pending_.last() != a) {
    flush();
    pending_ << a;
  }
  pending_ << b;
}

void PainterCanvas::PSet(float x, float y, std::optional<Rgb> colour) {
  flush();
  const QPointF p = toPixel(x, y);
  if (!usable(p)) return;
  // Fills the single logical pixel that contains the point.
  painter_.fillRect(QRectF(std::floor(p.x()), std::floor(p.y()), 1.0, 1.0), to_qcolor(colour.value_or(kBlack)));
}

void PainterCanvas::Circle(float x, float y, float radius, std::optional<Rgb> colour) {
  flush();
  const QPointF c = toPixel(x, y) + QPointF(0.5, 0.5);
  // The radius is in x units and is converted with the horizontal scale only.
  const double r = std::fabs(static_cast<double>(radius) / span(sx1_, sx2_) * width_);
  if (!usable(c) || !std::isfinite(r) || r > kReach) return;
  painter_.setPen(QPen(to_qcolor(colour.value_or(kBlack)), 1.0));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawEllipse(c, r, r);
}

void PainterCanvas::Print(const std::string& text) {
  flush();
  const QPointF p = toPixel(current_x_, current_y_);
  if (usable(p)) {
    painter_.setFont(font_);
    painter_.setPen(QColor(0, 0, 0));
    const QFontMetricsF fm(font_, painter_.device());
    // QPainter places text by its baseline, so adding the ascent puts the top of the text at the
    // current y.
    painter_.drawText(QPointF(std::floor(p.x()), std::floor(p.y()) + fm.ascent()), utf8(text));
  }
  // The cursor moves to the left edge and down one line, even when the text was not drawn.
  current_x_ = static_cast<float>(sx1_);
  current_y_ = static_cast<float>(current_y_ + TextHeight(text));
}

double PainterCanvas::TextWidth(const std::string& text) const {
  const QFontMetricsF fm(font_, painter_.device());
  // Converts the pixel advance back to user units: 80 px on a width of 400 with a span of 10 gives
  // 2.
  return fm.horizontalAdvance(utf8(text)) / width_ * span(sx1_, sx2_);
}

double PainterCanvas::TextHeight(const std::string&) const {
  const QFontMetricsF fm(font_, painter_.device());
  // The height depends only on the font, not on the text.
  return fm.height() / height_ * span(sy1_, sy2_);
}

void PainterCanvas::SetFontName(const std::string& name) { font_.setFamily(QString::fromStdString(name)); }
void PainterCanvas::SetFontBold(bool bold) { font_.setBold(bold); }
void PainterCanvas::SetFontSize(double points) { font_.setPointSizeF(points); }

}  // namespace nalvi
