// SPDX-License-Identifier: GPL-3.0-or-later
// The method charts' drawing, operation by operation, on a recording surface.
#include "core/linear/method_charts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/linear/methods.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

// Records every operation; "X" measures w = 2 wide and h = 3 high in user
// units with the signs of the current system.
class RecordingCanvas : public Canvas {
 public:
  // One recorded call: its name, its numeric arguments in call order, and the text for Print and
  // Font. A Print stores the current position (cx, cy) as its arguments, so the tests see where
  // each label landed.
  struct Op {
    std::string what;
    std::vector<float> args;
    std::string text;
  };
  // Kept in call order. The tests address each operation by its index, so adding or reordering one
  // drawing call shifts every later index.
  std::vector<Op> ops;
  // The corners of the last Scale, with defaults chosen so TextWidth and TextHeight come out
  // positive before any Scale. cx and cy are the current position that Print reads.
  float sx1 = 0, sy1 = 0, sx2 = 1, sy2 = 1, cx = 0, cy = 0;
  double font_size = 0;

  // Stores the corners so that text measures can take the sign of each axis's direction.
  void Scale(float x1, float y1, float x2, float y2) override {
    sx1 = x1, sy1 = y1, sx2 = x2, sy2 = y2;
    ops.push_back({"Scale", {x1, y1, x2, y2}, {}});
  }
  void Cls() override { ops.push_back({"Cls", {}, {}}); }
  void Line(float x1, float y1, float x2, float y2) override { ops.push_back({"Line", {x1, y1, x2, y2}, {}}); }
  void PSet(float x, float y, std::optional<Rgb>) override { ops.push_back({"PSet", {x, y}, {}}); }
  void Circle(float x, float y, float r, std::optional<Rgb>) override { ops.push_back({"Circle", {x, y, r}, {}}); }
  // Position changes are not recorded as operations; they show only in the arguments of the next
  // Print.
  void SetCurrentX(float x) override { cx = x; }
  void SetCurrentY(float y) override { cy = y; }
  float CurrentX() const override { return cx; }
  float CurrentY() const override { return cy; }
  void Print(const std::string& text) override { ops.push_back({"Print", {cx, cy}, text}); }
  // Returns 2 when x grows to the right and −2 when it does not. Every chart here scales with x1 <
  // x2, so w = 2.
  double TextWidth(const std::string&) const override { return sx2 > sx1 ? 2.0 : -2.0; }
  // The charts pass the top corner first (y_max + dy/5 above y_min − dy/5), so sy2 < sy1 and this
  // returns −3, the h used below.
  double TextHeight(const std::string&) const override { return sy2 > sy1 ? 3.0 : -3.0; }
  void SetFontName(const std::string& name) override { ops.push_back({"Font", {}, name}); }
  void SetFontBold(bool bold) override { ops.push_back({"Bold", {bold ? 1.f : 0.f}, {}}); }
  void SetFontSize(double points) override { ops.push_back({"Size", {static_cast<float>(points)}, {}}); }
};

// The default lengths halve the remaining distance to 100 at each age: 50, 75, 87.5, 93.75 for
// ages 1 to 4.
Workspace worked_example(const std::vector<double>& ages = {1, 2, 3, 4},
                         const std::vector<double>& lengths = {50, 75, 87.5, 93.75}) {
  return testing::make_state(ages, lengths);
}

// Floats are compared within tol. The size is asserted first so the loop never reads past the
// recorded arguments.
void expect_op(const RecordingCanvas::Op& op, const std::string& what, const std::vector<double>& args,
               const std::string& text = {}, double tol = 1e-4) {
  SCOPED_TRACE(what + " " + text);
  EXPECT_EQ(op.what, what);
  ASSERT_EQ(op.args.size(), args.size());
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_NEAR(op.args[i], args[i], tol) << "argument " << i;
  EXPECT_EQ(op.text, text);
}

// The frame every chart starts with: scale, clear, both axes.
void expect_frame(const RecordingCanvas& c, double x_min, double x_max, double y_min, double y_max, double y_axis) {
  // The margins are a fifth of each range on every side, and the axes overshoot by a fifteenth.
  // For 0..100 on both axes this gives Scale(−20, 120, 120, −20), a horizontal axis from −6.667 to
  // 106.667 at y_axis, and a vertical axis at x = −6.667 from 106.667 down to y_axis.
  const double dx = x_max - x_min, dy = y_max - y_min;
  ASSERT_GE(c.ops.size(), 4u);
  expect_op(c.ops[0], "Scale", {x_min - dx / 5, y_max + dy / 5, x_max + dx / 5, y_min - dy / 5});
  expect_op(c.ops[1], "Cls", {});
  expect_op(c.ops[2], "Line", {x_min - dx / 15, y_axis, x_max + dx / 15, y_axis});
  expect_op(c.ops[3], "Line", {x_min - dx / 15, y_max + dy / 15, x_min - dx / 15, y_axis});
}

// Each point is a PSet followed by a Circle, so point i sits at first + 2i and first + 2i + 1. The
// charts tested here use a radius of the x range / 150.
void expect_points(const RecordingCanvas& c, std::size_t first, const std::vector<std::vector<double>>& points,
                   double radius) {
  for (std::size_t i = 0; i < points.size(); ++i) {
    expect_op(c.ops[first + 2 * i], "PSet", points[i]);
    expect_op(c.ops[first + 2 * i + 1], "Circle", {points[i][0], points[i][1], radius});
  }
}

// h = −3 and w = 2 under the charts' upward y.
constexpr double h = -3, w = 2;

// The pairs (l(t), l(t+1)) from the worked example fit a = 50 and b = 0.5. ops[10] is the diagonal
// y = x, and ops[11] is the fitted line from (0, 50) to (100, 100). The font is set only after the
// lines and before the labels.
TEST(MethodCharts, FordWalford) {
  Workspace s = worked_example();
  metodo_fordw(s);
  RecordingCanvas c;
  draw_fordw_chart(c, s);
  expect_frame(c, 0, 100, 0, 100, 0);
  expect_points(c, 4, {{50, 75}, {75, 87.5}, {87.5, 93.75}}, 100.0 / 150);
  expect_op(c.ops[10], "Line", {0, 0, 100, 100});
  expect_op(c.ops[11], "Line", {0, 50, 100, 100});
  expect_op(c.ops[12], "Font", {}, "Arial");
  expect_op(c.ops[13], "Bold", {1});
  expect_op(c.ops[14], "Size", {8});
  const double dx = 100;
  // X tick labels are shifted left by w and sit at 2h = −6, below the axis.
  expect_op(c.ops[15], "Print", {0 - w, 2 * h}, "0.0000");
  expect_op(c.ops[16], "Print", {100 - w, 2 * h}, "100.0000");
  expect_op(c.ops[17], "Print", {50 - w, 2 * h}, "l (t)");
  // The lower y label is raised by dy/10 + 1.5h = 10 − 4.5 = 5.5. The upper one sits at 100 − 0.5h
  // = 101.5.
  expect_op(c.ops[18], "Print", {-dx / 6, 10 + 1.5 * h}, "0.0000");
  expect_op(c.ops[19], "Print", {-dx / 6, 100 - 0.5 * h}, "100.0000");
  expect_op(c.ops[20], "Print", {-dx / 6, 50}, "l (t+1)");
  // No further operation after the y title.
  EXPECT_EQ(c.ops.size(), 21u);
}

// The common upper bound m of the Ford-Walford axes, from the last pair
// (x_reg(n), y_reg(n)) and L∞.
TEST(MethodCharts, FordWalfordUpperBound) {
  struct Case {
    double linf, last_x, last_y, m;
  };
  const Case cases[] = {
      {100, 87.5, 93.75, 100},  // L∞ above the last x
      {80, 90, 85, 90},         // below: the last x...
      {80, 90, 95, 95},         // ...or the last y when that is larger
      {90, 87.5, 95, 90},       // last y above L∞ is left above y_max
  };
  // Only the pairs and L∞ are set, with no method run, so the bound depends on these three values
  // alone.
  for (const auto& k : cases) {
    Workspace s;
    s.n_pares = 2;
    s.x_reg.resize(2);
    s.y_reg.resize(2);
    s.x_reg(1) = 10;
    s.y_reg(1) = 20;
    s.x_reg(2) = k.last_x;
    s.y_reg(2) = k.last_y;
    s.linf_vb = k.linf;
    RecordingCanvas c;
    draw_fordw_chart(c, s);
    // Both axes run from 0 to m. Case {80, 90, 95}: L∞ 80 is below the last x 90, and the last y
    // 95 is larger still, so m = 95 and Scale is (−19, 114, 114, −19).
    expect_op(c.ops[0], "Scale", {-k.m / 5, k.m * 1.2, k.m * 1.2, -k.m / 5});
  }
}

// The pairs (l(t), Δl) fit a = 50 and b = −0.5, so the line falls from (0, 50) to (100, 0). The
// horizontal axis sits at −1 = −dy/50. Unlike Ford-Walford, no font operation comes before the
// labels.
TEST(MethodCharts, Gulland) {
  Workspace s = worked_example();
  metodo_gul(s);
  RecordingCanvas c;
  draw_gul_chart(c, s);
  expect_frame(c, 0, 100, 0, 50, -1);
  // Drawn in the order of the last sort, by increment.
  expect_points(c, 4, {{87.5, 6.25}, {75, 12.5}, {50, 25}}, 100.0 / 150);
  expect_op(c.ops[10], "Line", {0, 50, 100, 0});
  // y_lab = −2.5 is −dy/20 for dy = 50.
  const double dx = 100, dy = 50, y_lab = -2.5;
  expect_op(c.ops[11], "Print", {-w, y_lab}, "0.0000");
  expect_op(c.ops[12], "Print", {100 - w, y_lab}, "100.0000");
  expect_op(c.ops[13], "Print", {50 - w, y_lab}, "l (t)");
  expect_op(c.ops[14], "Print", {-dx / 6, dy / 10 + 1.5 * h}, "0.0000");
  expect_op(c.ops[15], "Print", {-dx / 6, 50 - 0.5 * h}, "50.0000");
  expect_op(c.ops[16], "Print", {-dx / 6, 25}, "Delta l(t)");
  EXPECT_EQ(c.ops.size(), 17u);
  // The state is left sorted by y; the method's pairs keep age order.
  EXPECT_EQ(s.y_reg.raw(), (std::vector<double>{6.25, 12.5, 25}));
  EXPECT_EQ(s.y_met.raw(), (std::vector<double>{25, 12.5, 6.25}));
}

TEST(MethodCharts, GullandWithANegativeIncrement) {
  // A length that shrinks: y_min is that increment and the axis goes below it.
  Workspace s = worked_example({1, 2, 3, 4, 5}, {50, 75, 70, 90, 95});
  metodo_gul(s);
  ASSERT_LT(s.b_reg, 0);
  RecordingCanvas c;
  draw_gul_chart(c, s);
  // The top of the y range is the largest increment or the intercept, whichever is higher.
  const double y_max = std::max(25.0, s.a_reg);
  // The axis sits at y_min − dy/50, with dy = y_max − (−5).
  EXPECT_NEAR(c.ops[2].args[1], -5 - (y_max + 5) / 50, 1e-4);
  // The fitted line comes down to y_min = −5.
  expect_op(c.ops[12], "Line", {0, s.a_reg, (-5 - s.a_reg) / s.b_reg, -5});
}

// x is the mean of each pair of lengths and y is the increment per unit of age. The x range ends
// at 100, where the fitted line (a = 66.67, b = −0.667) meets y = 0. The radius is 37.5/150.
TEST(MethodCharts, GullandHolt) {
  Workspace s = worked_example();
  metodo_gulh(s);
  RecordingCanvas c;
  draw_gulh_chart(c, s);
  expect_frame(c, 62.5, 100, 0, 25, -0.5);
  expect_points(c, 4, {{90.625, 6.25}, {81.25, 12.5}, {62.5, 25}}, 37.5 / 150);
  expect_op(c.ops[10], "Line", {62.5, 25, 100, 0});
  // The y title column sits at x_min − dx/6. The x title is centred at 81.25 without subtracting
  // w.
  const double x_title = 62.5 - 37.5 / 6, y_lab = -1.25;
  expect_op(c.ops[11], "Print", {62.5 - w, y_lab}, "62.5000");
  expect_op(c.ops[12], "Print", {100 - w, y_lab}, "100.0000");
  expect_op(c.ops[13], "Print", {81.25, y_lab}, "Media de l(t) * Delta t");
  expect_op(c.ops[14], "Print", {x_title, 2.5 + 1.5 * h}, "0.0000");
  expect_op(c.ops[15], "Print", {x_title, 25 - 0.5 * h}, "25.0000");
  // The y title is a fraction printed as three stacked lines.
  expect_op(c.ops[16], "Print", {x_title, 11.9048}, "Delta l(t)");
  expect_op(c.ops[17], "Print", {x_title, 11.3636}, "______");
  expect_op(c.ops[18], "Print", {x_title, 9.6154}, "Delta t");
  EXPECT_EQ(c.ops.size(), 19u);
}

// With L∞ 100, y = ln(100 − l) gives ln 50, ln 25, ln 12.5 and ln 6.25, so all four ages plot.
// Eight point operations put the line at index 12.
TEST(MethodCharts, BevertonHolt) {
  Workspace s = worked_example();
  s.linf_vb = 100;
  metodo_bevh(s);
  RecordingCanvas c;
  draw_bevh_chart(c, s);
  const double y1 = std::log(50.0), y4 = std::log(6.25);
  const double dy = y1 - y4;
  expect_frame(c, 1, 4, y4, y1, y4 - dy / 15);
  expect_points(c, 4, {{1, y1}, {2, std::log(25.0)}, {3, std::log(12.5)}, {4, y4}}, 3.0 / 150);
  // The line is drawn from the last age back to the first: from (4, ln 6.25) to (1, ln 50).
  expect_op(c.ops[12], "Line", {4, 1.8326, 1, 3.9120});
  const double y_lab = y4 + dy / 10 + 4 * h;
  expect_op(c.ops[13], "Print", {1 - w, y_lab}, "1.0000");
  expect_op(c.ops[14], "Print", {4 - w, y_lab}, "4.0000");
  expect_op(c.ops[15], "Print", {2.5 - w, y_lab}, "t");
  // The 0.5 offset equals dx/6 for dx = 3.
  expect_op(c.ops[16], "Print", {1 - 0.5, y4 + dy / 10 + 1.5 * h}, "1.8326");
  expect_op(c.ops[17], "Print", {1 - 0.5, y1 - 0.5 * h}, "3.9120");
  expect_op(c.ops[18], "Print", {0.5, (y1 + y4) / 2}, "ln (L_inf - l (t)");
  EXPECT_EQ(c.ops.size(), 19u);
}

// Lengths scaled by 1e37 give L∞ = 1e38, whose 1.2 margin still fits in a float. With L∞ set to
// 1e39 the bound exceeds the float range.
TEST(MethodCharts, CoordinatesBeyondSinglePrecisionAreAnOverflow) {
  Workspace s = worked_example({1, 2, 3, 4}, {5e37, 7.5e37, 8.75e37, 9.375e37});
  metodo_fordw(s);  // L∞ 1e38: the margin 1.2e38 still fits, 1e39 would not
  RecordingCanvas c;
  EXPECT_NO_THROW(draw_fordw_chart(c, s));
  s.linf_vb = 1e39;
  RecordingCanvas c2;
  try {
    draw_fordw_chart(c2, s);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), fail::kOverflow);
  }
  // The overflow is raised before any operation reaches the canvas.
  EXPECT_TRUE(c2.ops.empty());
}

}  // namespace
}  // namespace nalvi
