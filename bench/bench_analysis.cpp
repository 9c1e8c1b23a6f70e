// SPDX-License-Identifier: GPL-3.0-or-later
// The fit analysis at its largest: 16 382 observations with ages known to the
// day (suggestion, exact optimum, multi-start, Wald and profile intervals,
// diagnostics), the same with whole ages, and the bootstrap of 1000 resamples
// on the 1201 striped bass, on 16 382 observations and on 12 age classes
// totalling 10^9 fish.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "core/analysis/fit_analysis.h"
#include "bench_data.h"
#include "core/data/data_file.h"

namespace nalvi::analysis {
namespace {

Workspace classes(double total) {
  Workspace s;
  s.edad.resize(12);
  s.talla.resize(12);
  s.frecuencia.resize(12);
  double left = total;
  for (int i = 1; i <= 12; ++i) {
    s.edad(i) = i;
    s.talla(i) = std::round(95 * (1 - std::exp(-0.3 * (i + 0.4))) * 10 + (i % 3) - 1) / 10;
    const double f = i == 12 ? left : std::floor(total / 12);
    s.frecuencia(i) = f;
    left -= f;
  }
  s.n_datos = 12;
  s.n_frec = 12;
  return s;
}

Workspace striped_bass() {
  Workspace s;
  load_data_file(s, std::string(NALVI_BENCH_DATA) + "/real/stripedbass2.csv");
  return s;
}

void BM_Analysis16382(benchmark::State& state) {
  const Workspace s = bench::fish(16382, state.range(0) == 1);
  if (state.range(0) == 1) bench::target(state, "< 50 ms");
  AnalysisOptions options;
  options.bootstrap = 0;
  for (auto _ : state) benchmark::DoNotOptimize(analyse(s, options));
}

// The same without the unchanged Marquardt fit it is compared with.
void BM_AnalysisWithoutMarquardt16382(benchmark::State& state) {
  const Workspace s = bench::fish(16382);
  AnalysisOptions options;
  options.bootstrap = 0;
  options.compare_marquardt = false;
  for (auto _ : state) benchmark::DoNotOptimize(analyse(s, options));
}

void bootstrap(benchmark::State& state, const Workspace& s, bool weighted) {
  const Sample sample = make_sample(s, weighted);
  const Optimum opt = fit_growth(sample, suggest_start(sample).b);
  for (auto _ : state) benchmark::DoNotOptimize(run_bootstrap(sample, opt.params, 1000, 1, 0.95));
}

void BM_BootstrapStripedBass(benchmark::State& state) { bootstrap(state, striped_bass(), false); }
void BM_Bootstrap16382(benchmark::State& state) {
  if (state.range(0) == 1) bench::target(state, "< 1 s");
  bootstrap(state, bench::fish(16382, state.range(0) == 1), false);
}
void BM_Bootstrap12Classes(benchmark::State& state) {
  bootstrap(state, classes(static_cast<double>(state.range(0))), true);
}

// Argument: 1 ages known to the day, 0 whole ages.
BENCHMARK(BM_Analysis16382)->ArgName("al_dia")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalysisWithoutMarquardt16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BootstrapStripedBass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bootstrap16382)->ArgName("al_dia")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bootstrap12Classes)->Arg(12000)->Arg(1000000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nalvi::analysis
