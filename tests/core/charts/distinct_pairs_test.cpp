// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/charts/distinct_pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/charts/growth_chart.h"
#include "core/charts/recording_canvas.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

// Rows in order of age (as loaded) and shuffled take the two ways through;
// both give the pairs in the order of their first row, with their counts.
TEST(DistinctPairs, CountsEachPairInTheOrderOfItsFirstRow) {
  struct Case {
    std::vector<double> x, y;
    std::vector<double> want_x, want_y, want_count;
  };
  const std::vector<Case> cases = {
      // Ordered ages, lengths repeating within and across ages.
      {{1, 1, 1, 2, 2, 3}, {10, 12, 10, 10, 10, 12}, {1, 1, 2, 3}, {10, 12, 10, 12}, {2, 1, 2, 1}},
      // Unordered ages: a pair seen again after other ages still counts once.
      {{2, 1, 2, 1, 3, 2}, {5, 5, 5, 6, 5, 5}, {2, 1, 1, 3}, {5, 5, 6, 5}, {3, 1, 1, 1}},
      // 0 and -0 are one value; a NaN age sends the rows the unordered way.
      {{-0.0, 0.0, NAN, 0.0}, {1, 1, 1, -0.0}, {0, NAN, 0}, {1, 1, 0}, {2, 1, 1}},
      {{}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const ChartPoints d = distinct_pairs(c.x, c.y);
    ASSERT_EQ(d.x.size(), c.want_x.size());
    for (std::size_t i = 0; i < d.x.size(); ++i) {
      if (std::isnan(c.want_x[i])) {
        EXPECT_TRUE(std::isnan(d.x[i]));
      } else {
        EXPECT_EQ(d.x[i], c.want_x[i]) << i;
      }
      EXPECT_EQ(d.y[i], c.want_y[i]) << i;
      EXPECT_EQ(d.count[i], c.want_count[i]) << i;
    }
  }
}

TEST(DistinctPairs, EveryRowUpToTheOldLimitDistinctPairsPastIt) {
  // Three ages, two lengths each, repeated: 6 distinct pairs.
  for (const std::size_t n : {kEveryRowUpTo, kEveryRowUpTo + 1}) {
    std::vector<double> x, y;
    for (std::size_t i = 0; i < n; ++i) {
      x.push_back(static_cast<double>(i % 3));
      y.push_back(static_cast<double>(i % 2));
    }
    const ChartPoints p = chart_points(x, y);
    if (n <= kEveryRowUpTo) {
      EXPECT_EQ(p.x, x);
      EXPECT_EQ(p.y, y);
      EXPECT_TRUE(p.count.empty());
    } else {
      ASSERT_EQ(p.x.size(), 6u);
      double rows = 0;
      for (const double c : p.count) rows += c;
      EXPECT_EQ(rows, static_cast<double>(n));
    }
  }
}

// A million-row file repeats its pairs: the growth chart marks each distinct
// pair once (a dot and a circle), at its place.
TEST(DistinctPairs, GrowthChartMarksEachDistinctPairOnce) {
  std::vector<double> ages, lengths;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    ages.push_back(1 + i % 5);                           // 5 ages
    lengths.push_back(20 + 10 * (i % 5) + (i / 5) % 4);  // 4 lengths per age
  }
  const Workspace s = testing::make_state(ages, lengths);
  testing::RecordingCanvas c;
  draw_growth_chart(c, s, 100, 0.2, 0);
  const auto dots = c.of("PSet"), circles = c.of("Circle");
  ASSERT_EQ(dots.size(), 20u);
  ASSERT_EQ(circles.size(), 20u);
  std::vector<std::pair<float, float>> seen;
  for (const auto& d : dots) {
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(d.a, d.b)), 0);
    seen.emplace_back(d.a, d.b);
    const int age = static_cast<int>(d.a);
    EXPECT_GE(d.b, 20 + 10 * (age - 1));
    EXPECT_LE(d.b, 23 + 10 * (age - 1));
  }
}

}  // namespace
}  // namespace nalvi
