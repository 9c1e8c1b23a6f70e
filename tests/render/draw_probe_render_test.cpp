// SPDX-License-Identifier: GPL-3.0-or-later
// Telling without a real surface whether a chart fails: the answer must be
// the one a real drawing gives, or none.
#include "core/charts/draw_probe.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "core/charts/growth_chart.h"
#include "core/linear/method_charts.h"
#include "core/linear/methods.h"
#include "render/image_canvas.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

using testing::make_state;

// What a real drawing says: "" when it draws, else the failure's text.
std::string real_outcome(const ChartRecipe& recipe, int width, int height) {
  try {
    ImageCanvas canvas(width, height);
    recipe(canvas);
    return "";
  } catch (const Failure& f) {
    return f.description();
  }
}

TEST(DrawProbe, KnownOutcomesAndTheUndecided) {
  ensure_gui_application();
  // Draws whatever the font.
  EXPECT_EQ(probe_drawing(
                [](Canvas& c) {
                  c.Scale(0, 10, 10, 0);
                  c.Print("X");
                },
                100, 100),
            "");
  // Fails whatever the font.
  EXPECT_EQ(probe_drawing([](Canvas&) { single(1e300); }, 100, 100), fail::kOverflow);
  // A label one text height past the largest float: only the font can tell.
  const ChartRecipe edge = [](Canvas& c) {
    c.Scale(0, 0, 1, 3.0e38F);
    single(3.0e38 + c.TextHeight("X"));
  };
  EXPECT_EQ(probe_drawing(edge, 100, 100), std::nullopt);
}

// The four method charts on ordinary data and on data near the limits of
// single precision: whenever the probe answers, a real drawing agrees.
TEST(DrawProbe, MethodChartsAgreeWithARealDrawing) {
  ensure_gui_application();
  struct Method {
    void (*compute)(Workspace&);
    void (*draw)(Canvas&, Workspace&);
  };
  const Method methods[] = {{metodo_fordw, draw_fordw_chart},
                            {metodo_gul, draw_gul_chart},
                            {metodo_gulh, draw_gulh_chart},
                            {metodo_bevh, draw_bevh_chart}};
  const std::vector<std::vector<double>> length_sets = {
      {10, 20, 27, 32, 35, 37},
      {1e37, 2e37, 2.7e37, 3.2e37, 3.5e37, 3.7e37},
      {1e38, 2e38, 2.7e38, 3.2e38, 3.3e38, 3.35e38},
      {1e-30, 2e-30, 2.7e-30, 3.2e-30, 3.5e-30, 3.7e-30},
      {3e38, 3.2e38, 3.3e38, 3.38e38, 3.39e38, 3.4e38},
  };
  int answered = 0;
  for (const auto& lengths : length_sets) {
    for (const Method& m : methods) {
      Workspace s = make_state({1, 2, 3, 4, 5, 6}, lengths);
      s.linf_vb = lengths.back() * 1.05;
      try {
        m.compute(s);
      } catch (const Failure&) {
        continue;
      }
      const auto recipe = [&](Canvas& c) {
        Workspace copy = s;
        m.draw(c, copy);
      };
      const std::optional<std::string> probed = probe_drawing(recipe, kMethodChartWidth, kMethodChartHeight);
      if (!probed) continue;
      ++answered;
      EXPECT_EQ(*probed, real_outcome(recipe, kMethodChartWidth, kMethodChartHeight)) << lengths.front();
    }
  }
  EXPECT_GT(answered, 8);
}

}  // namespace
}  // namespace nalvi
