// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/charts/growth_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/charts/recording_canvas.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

using testing::RecordingCanvas;

using testing::make_state;

float f(double v) { return static_cast<float>(v); }
double vb(double t, double linf, double k, double t0) { return linf * (1 - std::exp(-k * (t - t0))); }

// Ages 1..10, L_inf 100, K 0.2, t0 0. The first length (18) lies below
// L(1) = 18.13, so it is the lower bound: y_lo = 18, dy = 82, dx = 10.
Workspace ages_1_to_10() {
  return make_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {18, 33, 45, 55, 63, 70, 75, 80, 83, 86});
}

TEST(GrowthChart, WholeAgesPaintEverythingInOrderAtTheirPlaces) {
  RecordingCanvas c;
  draw_growth_chart(c, ages_1_to_10(), 100, 0.2, 0);

  std::string expected = "Sc Cl Li Li ";
  for (int i = 0; i < 9; ++i) expected += "Li ";
  for (int i = 0; i < 10; ++i) expected += "PS Ci ";
  expected += "Li Pr Pr Pr Pr ";
  ASSERT_EQ(c.kinds(), expected);

  const auto& scale = c.ops[0];
  EXPECT_EQ(scale.a, f(1 - 10.0 / 5));
  EXPECT_EQ(scale.b, f(100 + 82.0 / 5));
  EXPECT_EQ(scale.c, f(11 + 10.0 / 5));
  EXPECT_EQ(scale.d, f(18 - 82.0 / 5));

  const float ax = f(1 - 10.0 / 15), ay = f(18 - 82.0 / 15);
  const auto lines = c.of("Line");
  // Horizontal axis, then vertical axis; they meet at (ax, ay).
  EXPECT_EQ(lines[0].a, ax);
  EXPECT_EQ(lines[0].b, ay);
  EXPECT_EQ(lines[0].c, f(11 + 10.0 / 15));
  EXPECT_EQ(lines[0].d, ay);
  EXPECT_EQ(lines[1].a, ax);
  EXPECT_EQ(lines[1].b, f(100 + 82.0 / 15));
  EXPECT_EQ(lines[1].c, ax);
  EXPECT_EQ(lines[1].d, ay);
  // Nine segments from t = 1 to t = 10.
  for (int j = 0; j < 9; ++j) {
    const auto& seg = lines[2 + j];
    const double t = 1 + j;
    EXPECT_EQ(seg.a, f(t));
    EXPECT_FLOAT_EQ(seg.b, f(vb(t, 100, 0.2, 0)));
    EXPECT_EQ(seg.c, f(t + 1));
    EXPECT_FLOAT_EQ(seg.d, f(vb(t + 1, 100, 0.2, 0)));
  }
  // The asymptote spans x_lo to x_hi.
  EXPECT_EQ(lines[11].a, 1);
  EXPECT_EQ(lines[11].b, 100);
  EXPECT_EQ(lines[11].c, 11);
  EXPECT_EQ(lines[11].d, 100);

  const auto dots = c.of("PSet");
  const auto circles = c.of("Circle");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(dots[i].a, i + 1);
    EXPECT_EQ(dots[i].colour, kRed);
    EXPECT_EQ(circles[i].a, dots[i].a);
    EXPECT_EQ(circles[i].b, dots[i].b);
    EXPECT_EQ(circles[i].c, f(10.0 / 150));
    EXPECT_EQ(circles[i].colour, kBlue);
  }
  EXPECT_EQ(dots[9].b, 86);

  // Labels with w = 0.25 and h = -3 (y grows upward).
  const auto labels = c.of("Print");
  const struct {
    const char* text;
    float x, y;
  } want[] = {
      {"1", f(1 - 0.25), f((18 - 82.0 / 15) + -3.0)},
      {"11", f(11 - 0.25), f((18 - 82.0 / 15) + -3.0)},
      {"18.0000", f(1 - 10.0 / 6), f(18 + 82.0 / 10 + 1.5 * -3.0)},
      {"100.0000", f(1 - 10.0 / 6), f(100 - 0.5 * -3.0)},
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(labels[i].text, want[i].text);
    EXPECT_EQ(labels[i].a, want[i].x) << want[i].text;
    EXPECT_EQ(labels[i].b, want[i].y) << want[i].text;
  }
}

TEST(GrowthChart, TheCurvesFirstPointCanBeTheLowerBound) {
  // l1 = 30 lies above L(1) = 18.13: the curve's first point sets y_lo.
  RecordingCanvas c;
  draw_growth_chart(c, make_state({1, 2, 3}, {30, 33, 45}), 100, 0.2, 0);
  const double y_lo = vb(1, 100, 0.2, 0);
  EXPECT_EQ(c.ops[0].d, f(y_lo - (100 - y_lo) / 5));
  EXPECT_EQ(c.of("Print")[2].text, "18.1269");
}

TEST(GrowthChart, ComparisonVariantClearsBeforeAndAfterScale) {
  RecordingCanvas c;
  draw_growth_chart(c, ages_1_to_10(), 100, 0.2, 0, /*clear_first=*/true);
  EXPECT_EQ(c.kinds().substr(0, 9), "Cl Sc Cl ");
  RecordingCanvas plain;
  draw_growth_chart(plain, ages_1_to_10(), 100, 0.2, 0);
  ASSERT_EQ(c.ops.size(), plain.ops.size() + 1);
  EXPECT_EQ(c.ops.back().text, plain.ops.back().text);
}

// The curve runs through t = a1 + m (m = 0, 1, ...) while t <= an, for any
// real ages: one vertex per step, consecutive segments joined, no gap.
TEST(GrowthChart, CurveVerticesForAnyAges) {
  const struct {
    const char* name;
    std::vector<double> ages;
    std::vector<double> vertices;
  } cases[] = {
      {"all the same age", {3, 3, 3}, {3}},
      {"from age 0", {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"fractional", {0.5, 1.7, 3.2}, {0.5, 1.5, 2.5}},
      {"negative", {-1.5, 0, 2}, {-1.5, -0.5, 0.5, 1.5}},
      {"below zero, fractional end", {-2.25, -1, 0.8}, {-2.25, -1.25, -0.25, 0.75}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<double> lengths;
    for (std::size_t i = 0; i < tc.ages.size(); ++i) lengths.push_back(10.0 + 5.0 * static_cast<double>(i));
    RecordingCanvas c;
    ASSERT_NO_THROW(draw_growth_chart(c, make_state(tc.ages, lengths), 60, 0.3, -3));
    const auto lines = c.of("Line");
    const std::size_t segments = tc.vertices.size() - 1;
    ASSERT_EQ(lines.size(), 2 + segments + 1);  // axes, curve, asymptote
    for (std::size_t j = 0; j < segments; ++j) {
      EXPECT_EQ(lines[2 + j].a, f(tc.vertices[j]));
      EXPECT_EQ(lines[2 + j].c, f(tc.vertices[j + 1]));
      EXPECT_FLOAT_EQ(lines[2 + j].b, f(vb(tc.vertices[j], 60, 0.3, -3)));
      if (j > 0) {
        EXPECT_EQ(lines[2 + j].a, lines[1 + j].c);
        EXPECT_EQ(lines[2 + j].b, lines[1 + j].d);
      }
    }
    // x_hi = an + 1, so dx >= 1 and the circles stay round and small.
    const double dx = tc.ages.back() + 1 - tc.ages.front();
    EXPECT_EQ(c.of("Circle")[0].c, f(dx / 150));
    EXPECT_EQ(c.of("PSet").size(), tc.ages.size());
    EXPECT_EQ(c.of("Print").size(), 4u);
  }
}

TEST(GrowthChart, LinfBelowTheLowerBoundKeepsTheChartUpright) {
  // A negative L_inf used to put y_hi under y_lo and turn the chart upside
  // down with every fish outside it; the length axis now reaches the longest
  // fish (93.75), so the top edge stays above the bottom one. Nothing fails;
  // everything is still drawn.
  RecordingCanvas c;
  ASSERT_NO_THROW(draw_growth_chart(c, make_state({1, 2, 3, 4}, {50, 75, 87.5, 93.75}), -20, 0.2, 0));
  EXPECT_GT(c.ops[0].b, c.ops[0].d);
  EXPECT_GT(c.ops[0].b, 93.75f);
  EXPECT_EQ(c.of("Print").size(), 4u);
  EXPECT_EQ(c.of("Print")[3].text, "-20.0000");
}

TEST(GrowthChart, LinfEqualToTheLowerBoundIsNoFailure) {
  // L_inf 0 makes the whole curve 0, and with every length 0 too y_lo = y_hi
  // and dy = 0: Scale gets a system without height, which the canvas takes as
  // a unit range. (Lengths of 10 to 30 gave dy = 0 before the length axis was
  // made to hold every observation.)
  RecordingCanvas c;
  ASSERT_NO_THROW(draw_growth_chart(c, make_state({1, 2, 3}, {0, 0, 0}), 0, 0.2, 0));
  EXPECT_EQ(c.ops[0].b, c.ops[0].d);
  EXPECT_EQ(c.of("Print").size(), 4u);
}

TEST(GrowthChart, FailuresStopTheDrawingBeforeAnythingIsPainted) {
  const struct {
    const char* name;
    Workspace s;
    double k;
    const char* message;
  } cases[] = {
      // exp(200 t) overflows from t = 4 on.
      {"exp overflow", ages_1_to_10(), -200, fail::kExpOverflow},
      {"no observations", Workspace{}, 0.2, fail::kIndexOutOfRange},
      // One curve point per age unit, at most 32767 of them: the span is
      // refused in the data's terms, from exactly 32767 units on.
      {"absurd age span", make_state({0, 1, 1e6}, {1, 2, 3}), 0.2,
       "Las edades abarcan 1000000 unidades (de 0 a 1000000): es un intervalo demasiado amplio para el gráfico, "
       "que admite menos de 32767."},
      {"first span too wide", make_state({-2.5, 1, 32764.5}, {1, 2, 3}), 0.2,
       "Las edades abarcan 32767 unidades (de -2.5 a 32764.5): es un intervalo demasiado amplio para el gráfico, "
       "que admite menos de 32767."},
  };
  for (const auto& tc : cases) {
    for (bool clear_first : {false, true}) {
      SCOPED_TRACE(std::string(tc.name) + (clear_first ? " (comparison)" : ""));
      RecordingCanvas c;
      try {
        draw_growth_chart(c, tc.s, 100, tc.k, 0, clear_first);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& e) {
        EXPECT_STREQ(e.what(), tc.message);
      }
      EXPECT_TRUE(c.ops.empty());
    }
  }
}

TEST(GrowthChart, TheWidestAgeSpanItHoldsIsDrawn) {
  RecordingCanvas c;
  draw_growth_chart(c, make_state({0, 1, 32766.5}, {1, 2, 3}), 100, 0.2, 0);
  EXPECT_EQ(c.of("Line").size(), 3u + 32766u);  // two axes, the asymptote and the curve's segments
}

}  // namespace
}  // namespace nalvi
