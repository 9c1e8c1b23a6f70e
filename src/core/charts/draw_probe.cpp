// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/charts/draw_probe.h"

#include "core/data/failure.h"

namespace nalvi {
namespace {

// A surface that draws nothing and measures text as a fixed number of pixels,
// converted to user units as the image surface converts them.
class ProbeCanvas : public Canvas {
 public:
  ProbeCanvas(int width_px, int height_px, double text_width_px, double text_height_px)
      : width_(width_px),
        height_(height_px),
        text_w_(text_width_px),
        text_h_(text_height_px),
        sx2_(width_px),
        sy2_(height_px) {}

  void Scale(float x1, float y1, float x2, float y2) override {
    sx1_ = x1;
    sy1_ = y1;
    sx2_ = x2;
    sy2_ = y2;
  }
  void Cls() override {
    current_x_ = static_cast<float>(sx1_);
    current_y_ = static_cast<float>(sy1_);
  }
  void Line(float, float, float, float) override {}
  void PSet(float, float, std::optional<Rgb>) override {}
  void Circle(float, float, float, std::optional<Rgb>) override {}
  void SetCurrentX(float x) override { current_x_ = x; }
  void SetCurrentY(float y) override { current_y_ = y; }
  float CurrentX() const override { return current_x_; }
  float CurrentY() const override { return current_y_; }
  void Print(const std::string& text) override {
    current_x_ = static_cast<float>(sx1_);
    current_y_ = static_cast<float>(current_y_ + TextHeight(text));
  }
  double TextWidth(const std::string&) const override { return text_w_ / width_ * span(sx1_, sx2_); }
  double TextHeight(const std::string&) const override { return text_h_ / height_ * span(sy1_, sy2_); }
  void SetFontName(const std::string&) override {}
  void SetFontBold(bool) override {}
  void SetFontSize(double) override {}

 private:
  static double span(double a, double b) {
    const double d = b - a;
    return d == 0.0 ? 1.0 : d;
  }

  double width_, height_, text_w_, text_h_;
  double sx1_ = 0, sy1_ = 0, sx2_, sy2_;
  float current_x_ = 0, current_y_ = 0;
};

// Far larger than any label of the charts in either direction.
constexpr double kLargestTextPx = 500;

}  // namespace

std::optional<std::string> probe_drawing(const ChartRecipe& recipe, int width_px, int height_px) {
  // Every coordinate a recipe checks is a sum of data terms and multiples of
  // the text width and height, so it is monotonic in each; if it stays within
  // range at the four corners of the sizes tried, it does for every font.
  std::optional<std::string> outcome;
  for (const double w : {0.0, kLargestTextPx}) {
    for (const double h : {0.0, kLargestTextPx}) {
      std::string text;
      try {
        ProbeCanvas canvas(width_px, height_px, w, h);
        recipe(canvas);
      } catch (const Failure& f) {
        text = f.description();
      }
      if (outcome && *outcome != text) return std::nullopt;
      outcome = text;
    }
  }
  return outcome;
}

}  // namespace nalvi
