// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/data/state.h"

// The benchmarks' data. The main case is what field work gives: ages known to
// the day (capture date minus birth date, in years to four decimals, most of
// them distinct), as bench/whole_process.py writes them; whole ages 1-15 are
// the second case, and the easy one. Fixed seeds.
namespace nalvi::bench {

// n fish on L = linf (1 - exp(-k (t + 0.4))) with a normal error of 4,
// lengths to the millimetre, in the order drawn.
inline Workspace fish(int n, bool by_day = true, unsigned seed = 5, double linf = 95, double k = 0.3) {
  Workspace s;
  s.edad.resize(n);
  s.talla.resize(n);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> day(30, 25 * 365);
  std::uniform_int_distribution<int> age(1, 15);
  std::normal_distribution<double> noise(0, 4);
  for (int i = 1; i <= n; ++i) {
    const double t = by_day ? std::round(day(rng) / 365.25 * 1e4) / 1e4 : age(rng);
    s.edad(i) = t;
    s.talla(i) = std::max(0.1, std::round((linf * (1 - std::exp(-k * (t + 0.4))) + noise(rng)) * 10) / 10);
  }
  s.n_datos = static_cast<Counter>(n);
  return s;
}

// The same sorted by age, as loading a file leaves the rows.
inline Workspace sorted_fish(int n, bool by_day = true) {
  Workspace s = fish(n, by_day);
  std::vector<std::pair<double, double>> rows;
  for (int i = 1; i <= n; ++i) rows.emplace_back(s.edad(i).num, s.talla(i).num);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 1; i <= n; ++i) {
    s.edad(i) = rows[static_cast<std::size_t>(i - 1)].first;
    s.talla(i) = rows[static_cast<std::size_t>(i - 1)].second;
  }
  return s;
}

// Names the figure a benchmark guards; bench/summary.py puts it in the table.
inline void target(benchmark::State& state, const std::string& text) { state.SetLabel("objetivo " + text); }

}  // namespace nalvi::bench
