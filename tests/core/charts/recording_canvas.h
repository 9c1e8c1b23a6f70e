// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/charts/canvas.h"

namespace nalvi::testing {

// A canvas that only records what the chart code asks of it, in order, with
// the single-precision values it was handed. Text sizes are fixed so label
// positions can be checked exactly.
class RecordingCanvas : public Canvas {
 public:
  struct Op {
    std::string kind;  // Scale, Cls, Line, PSet, Circle, Print
    float a = 0, b = 0, c = 0, d = 0;
    std::optional<Rgb> colour;
    std::string text;
  };
  std::vector<Op> ops;
  double text_width = 0.25;
  double text_height = -3.0;

  void Scale(float x1, float y1, float x2, float y2) override { add("Scale", x1, y1, x2, y2); }
  void Cls() override { add("Cls"); }
  void Line(float x1, float y1, float x2, float y2) override { add("Line", x1, y1, x2, y2); }
  void PSet(float x, float y, std::optional<Rgb> colour) override { add("PSet", x, y, 0, 0, colour); }
  void Circle(float x, float y, float r, std::optional<Rgb> colour) override { add("Circle", x, y, r, 0, colour); }
  void SetCurrentX(float x) override { cx_ = x; }
  void SetCurrentY(float y) override { cy_ = y; }
  float CurrentX() const override { return cx_; }
  float CurrentY() const override { return cy_; }
  void Print(const std::string& text) override { add("Print", cx_, cy_, 0, 0, std::nullopt, text); }
  double TextWidth(const std::string&) const override { return text_width; }
  double TextHeight(const std::string&) const override { return text_height; }
  void SetFontName(const std::string&) override {}
  void SetFontBold(bool) override {}
  void SetFontSize(double) override {}

  std::vector<Op> of(const std::string& kind) const {
    std::vector<Op> out;
    for (const auto& op : ops) {
      if (op.kind == kind) out.push_back(op);
    }
    return out;
  }
  std::string kinds() const {
    std::string out;
    for (const auto& op : ops) out += op.kind.substr(0, 2) + " ";
    return out;
  }

 private:
  void add(const std::string& kind, float a = 0, float b = 0, float c = 0, float d = 0,
           std::optional<Rgb> colour = std::nullopt, const std::string& text = {}) {
    ops.push_back(Op{kind, a, b, c, d, colour, text});
  }
  float cx_ = 0, cy_ = 0;
};

}  // namespace nalvi::testing
