// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/data/failure.h"

namespace nalvi {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
// Coordinates are computed in double and handed to the surface in single
// precision; a value that single precision cannot hold is an overflow, so a
// chart fails with its message instead of drawing nothing.
inline float single(double v) {
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) throw Failure(fail::kOverflow);
  return static_cast<float>(v);
}

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};

// The drawing surface every chart recipe draws on, in user coordinates set by
// Scale. Recipes compute in double and hand coordinates over as float, so a
// window, a saved bitmap and nalvi-cli draw the same pixels. Drawing outside
// the area is clipped, never a failure.
class Canvas {
 public:
  virtual ~Canvas() = default;

  // (x1, y1) becomes the top-left corner of the area, (x2, y2) the
  // bottom-right one. A zero-width or zero-height system is treated as a unit
  // range so nothing divides by zero.
  virtual void Scale(float x1, float y1, float x2, float y2) = 0;
  // Fills the area with white and puts the text position at the top-left corner.
  virtual void Cls() = 0;
  virtual void Line(float x1, float y1, float x2, float y2) = 0;
  virtual void PSet(float x, float y, std::optional<Rgb> colour = std::nullopt) = 0;
  // Outline only; the radius is measured in horizontal user units.
  virtual void Circle(float x, float y, float radius, std::optional<Rgb> colour = std::nullopt) = 0;
  virtual void SetCurrentX(float x) = 0;
  virtual void SetCurrentY(float y) = 0;
  virtual float CurrentX() const = 0;
  virtual float CurrentY() const = 0;
  // Draws UTF-8 text with its top-left corner at the text position on a
  // transparent background, then moves the position to the left edge, one
  // line lower.
  virtual void Print(const std::string& text) = 0;
  // Signed sizes in user units: the height is negative when y grows upward.
  virtual double TextWidth(const std::string& text) const = 0;
  virtual double TextHeight(const std::string& text) const = 0;
  virtual void SetFontName(const std::string& name) = 0;
  virtual void SetFontBold(bool bold) = 0;
  virtual void SetFontSize(double points) = 0;
};

// A chart recipe bound to its data: draws the whole chart on a surface.
using ChartRecipe = std::function<void(Canvas&)>;

}  // namespace nalvi
