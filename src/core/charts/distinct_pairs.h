// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

namespace nalvi {

// Up to the old size limit every row of a chart is drawn, as it always was.
// Past it a file of a million fish repeats its (age, length) pairs many
// times: each distinct pair is drawn once and stands for its rows, so that
// drawing follows the distinct pairs, not the rows.
inline constexpr std::size_t kEveryRowUpTo = 16383;

// Points of a chart; point i stands for count[i] rows, or for one row each
// when `count` is empty.
struct ChartPoints {
  std::vector<double> x, y, count;
};

// The distinct (x, y) pairs in the order of their first row, each with the
// number of rows that hold it. 0 and -0 are one value; so are NaNs of the
// same bits.
ChartPoints distinct_pairs(const std::vector<double>& x, const std::vector<double>& y);

// The points as given when there are at most kEveryRowUpTo of them (no
// counts), their distinct pairs otherwise.
ChartPoints chart_points(std::vector<double> x, std::vector<double> y);

}  // namespace nalvi
