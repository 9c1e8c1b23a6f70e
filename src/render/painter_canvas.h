// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <optional>

#include "core/charts/canvas.h"

namespace nalvi {

// The drawing surface on any QPainter (a scaled QImage for PNG, a
// QSvgGenerator for SVG): the same recipe as the bitmap, over a logical area
// of the bitmap's size, antialiased. Coordinates are mapped here (the painter
// is never flipped), so text stays upright. Connected line segments are drawn
// as one polyline, so a curve stays one shape in a vector file.
class PainterCanvas : public Canvas {
 public:
  // `painter` is active on a device whose logical area is width x height;
  // its transform may scale that area to the device.
  PainterCanvas(QPainter& painter, int width, int height);
  ~PainterCanvas() override;

  void Scale(float x1, float y1, float x2, float y2) override;
  void Cls() override;
  void Line(float x1, float y1, float x2, float y2) override;
  void PSet(float x, float y, std::optional<Rgb> colour = std::nullopt) override;
  void Circle(float x, float y, float radius, std::optional<Rgb> colour = std::nullopt) override;
  void SetCurrentX(float x) override { current_x_ = x; }
  void SetCurrentY(float y) override { current_y_ = y; }
  float CurrentX() const override { return current_x_; }
  float CurrentY() const override { return current_y_; }
  void Print(const std::string& text) override;
  double TextWidth(const std::string& text) const override;
  double TextHeight(const std::string& text) const override;
  void SetFontName(const std::string& name) override;
  void SetFontBold(bool bold) override;
  void SetFontSize(double points) override;

  // Draws the pending polyline; called by every other operation and at the end.
  void flush();

 private:
  QPointF toPixel(double x, double y) const;
  bool usable(const QPointF& p) const;

  QPainter& painter_;
  double width_, height_;
  QFont font_;
  double sx1_ = 0, sy1_ = 0, sx2_ = 0, sy2_ = 0;
  float current_x_ = 0, current_y_ = 0;
  QPolygonF pending_;
};

}  // namespace nalvi
