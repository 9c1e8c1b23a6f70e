// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QImage>
#include <string>

#include "core/charts/canvas.h"

namespace nalvi {

// The drawing surface on a QImage, used alike by the chart windows, saved
// bitmaps and nalvi-cli. Lines, points and circles are rasterised here (not by
// QPainter) so every platform plugin gives the same pixels; text is drawn by
// QPainter without antialiasing.
class ImageCanvas : public Canvas {
 public:
  ImageCanvas(int width_px, int height_px);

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

  const QImage& Image() const { return image_; }
  int width() const { return static_cast<int>(width_); }
  int height() const { return static_cast<int>(height_); }

  // User coordinates to (fractional) pixel coordinates.
  double toPixelX(double x) const;
  double toPixelY(double y) const;

 private:
  QRgb* pixels();
  void setPixel(QRgb* pixels, long col, long row, Rgb c);
  void rasterLine(double c0, double r0, double c1, double r1, Rgb c);

  QImage image_;
  long width_, height_, stride_ = 0;
  QFont font_;
  double sx1_ = 0, sy1_ = 0, sx2_ = 0, sy2_ = 0;  // user system as given (float values)
  float current_x_ = 0, current_y_ = 0;
};

// Text drawing needs a QGuiApplication; nalvi-cli has none of its own, so this
// makes one on the offscreen platform when no application object exists yet.
void ensure_gui_application();

}  // namespace nalvi
