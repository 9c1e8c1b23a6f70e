// SPDX-License-Identifier: GPL-3.0-or-later
// The fit analysis at its largest: 16 382 observations (suggestion, exact
// optimum, multi-start, Wald and profile intervals, diagnostics), and the
// bootstrap of 1000 resamples on the 1201 striped bass, on 16 382
// observations and on 12 age classes totalling 10^9 fish.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"

namespace nalvi::analysis {
namespace {

// As bench_marquardt builds them: ages 1-15, lengths around a growth curve.
Workspace fish(int n) {
  Workspace s;
  s.edad.resize(n);
  s.talla.resize(n);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> age(1, 15);
  std::normal_distribution<double> noise(0, 4);
  for (int i = 1; i <= n; ++i) {
    const double t = age(rng);
    s.edad(i) = t;
    s.talla(i) = std::round((95 * (1 - std::exp(-0.3 * (t + 0.4))) + noise(rng)) * 10) / 10;
  }
  s.n_datos = static_cast<nalvi::Counter>(n);
  return s;
}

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
  const Workspace s = fish(16382);
  AnalysisOptions options;
  options.bootstrap = 0;
  for (auto _ : state) benchmark::DoNotOptimize(analyse(s, options));
}

// The same without the unchanged Marquardt fit it is compared with, which
// alone takes most of the time on this many rows.
void BM_AnalysisWithoutMarquardt16382(benchmark::State& state) {
  const Workspace s = fish(16382);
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
void BM_Bootstrap16382(benchmark::State& state) { bootstrap(state, fish(16382), false); }
void BM_Bootstrap12Classes(benchmark::State& state) {
  bootstrap(state, classes(static_cast<double>(state.range(0))), true);
}

BENCHMARK(BM_Analysis16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnalysisWithoutMarquardt16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BootstrapStripedBass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bootstrap16382)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bootstrap12Classes)->Arg(12000)->Arg(1000000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace nalvi::analysis
