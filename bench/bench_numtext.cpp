// SPDX-License-Identifier: GPL-3.0-or-later
// The report's 4-decimal numbers: the general fixed-point formatter against
// the integer one, over values like a residual table's (lengths, fitted
// values, differences).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/data/numtext.h"

namespace {

std::vector<double> report_values() {
  std::mt19937 rng(7);
  std::normal_distribution<double> length(60, 25);
  std::normal_distribution<double> residual(0, 4);
  std::vector<double> v;
  for (int i = 0; i < 4096; ++i) {
    v.push_back(length(rng));
    v.push_back(residual(rng));
  }
  return v;
}

template <std::string (*Format)(double)>
void format(benchmark::State& state) {
  const std::vector<double> values = report_values();
  for (auto _ : state) {
    for (double x : values) benchmark::DoNotOptimize(Format(x));
  }
  state.SetItemsProcessed(static_cast<long>(state.iterations() * values.size()));
}

void BM_FormatFixed4(benchmark::State& state) { format<nalvi::format_4>(state); }
void BM_Fixed4Text(benchmark::State& state) { format<nalvi::fixed4_text>(state); }

BENCHMARK(BM_FormatFixed4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fixed4Text)->Unit(benchmark::kMicrosecond);

}  // namespace
