// SPDX-License-Identifier: GPL-3.0-or-later
// Every tag-recapture method on 10 000 records drawn from Francis's model
// (g_α = 10, g_β = 4 at 20 and 40, ν = 0.2, s = 1, seasonal u = 0.6,
// w = 0.3). Target: under 50 ms each.
#include <benchmark/benchmark.h>

#include "bench_data.h"
#include "core/tags/grotag.h"
#include "core/tags/tag_methods.h"

namespace nalvi::tags {
namespace {

const std::vector<TagRecord>& records() {
  static const std::vector<TagRecord> r = [] {
    TagSimulation s;
    s.n = 10000, s.nu = 0.2, s.s = 1.0, s.u = 0.6, s.w = 0.3;
    return simulate_tag_records(s, 1);
  }();
  return r;
}

void BM_GullandHolt(benchmark::State& state) {
  nalvi::bench::target(state, "< 50 ms");
  for (auto _ : state) benchmark::DoNotOptimize(gulland_holt(records()));
}
void BM_Munro(benchmark::State& state) {
  nalvi::bench::target(state, "< 50 ms");
  for (auto _ : state) benchmark::DoNotOptimize(munro(records()));
}
void BM_Fabens(benchmark::State& state) {
  nalvi::bench::target(state, "< 50 ms");
  for (auto _ : state) benchmark::DoNotOptimize(fabens(records()));
}

// state.range(0): 0 = g_α, g_β, s; 1 = + ν; 2 = + ν, u, w; 3 = all eight.
void BM_Grotag(benchmark::State& state) {
  nalvi::bench::target(state, "< 50 ms");
  GrotagOptions o{20.0, 40.0};
  const auto v = state.range(0);
  o.variability = v >= 1;
  o.measurement = v >= 1;
  o.seasonal = v >= 2;
  o.measurement_mean = o.outliers = v >= 3;
  int iterations = 0;
  for (auto _ : state) {
    const TagFit f = grotag(records(), o);
    iterations = f.grotag ? f.grotag->iterations : -1;
    benchmark::DoNotOptimize(f);
  }
  state.counters["newton"] = iterations;
}

BENCHMARK(BM_GullandHolt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Munro)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fabens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grotag)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nalvi::tags
