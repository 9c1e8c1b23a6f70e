// SPDX-License-Identifier: GPL-3.0-or-later
// ELEFAN on the synthetic length-frequency data of the tests (72 classes of
// 1 cm × 25 monthly samples, cohorts growing by Somers' seasonal curve):
// the score of one curve, the 100 × 100 response surface, simulated annealing
// and the genetic algorithm with their default effort, and a bootstrap of 200
// resamples with the genetic algorithm.
#include <benchmark/benchmark.h>

#include <string>

#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"

namespace nalvi::lfq {
namespace {

const LengthFrequency& data() {
  static const LengthFrequency d = load_length_frequency(std::string(NALVI_BENCH_DATA) + "/lfq_sintetico.csv").data;
  return d;
}

SearchSettings settings(SearchMethod m) {
  SearchSettings s;
  s.method = m;
  s.linf_min = 60;
  s.linf_max = 100;
  s.k_min = 0.2;
  s.k_max = 1.0;
  s.threads = 2;
  return s;
}

void BM_ScoreOneCurve(benchmark::State& state) {
  const Restructured r = restructure(data(), 5);
  Scorer scorer(data(), r);
  const GrowthCurve g{80, 0.5, 0.25, state.range(0) ? 0.75 : 0.0, 0.5};
  for (auto _ : state) benchmark::DoNotOptimize(scorer.score(g).rn);
}
BENCHMARK(BM_ScoreOneCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ResponseSurface100x100(benchmark::State& state) {
  const Restructured r = restructure(data(), 5);
  for (auto _ : state) benchmark::DoNotOptimize(search(data(), r, settings(SearchMethod::Surface)).rn);
}
BENCHMARK(BM_ResponseSurface100x100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Search(benchmark::State& state) {
  const Restructured r = restructure(data(), 5);
  SearchSettings s = settings(state.range(0) == 0 ? SearchMethod::Annealing : SearchMethod::Genetic);
  s.seasonal = true;
  for (auto _ : state) benchmark::DoNotOptimize(search(data(), r, s).rn);
}
// 0: simulated annealing, 1: genetic algorithm; both seasonal.
BENCHMARK(BM_Search)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Bootstrap200Genetic(benchmark::State& state) {
  SearchSettings s = settings(SearchMethod::Genetic);
  for (auto _ : state) benchmark::DoNotOptimize(bootstrap(data(), 5, false, s, 200, 1, 0.95, 2).linf);
}
BENCHMARK(BM_Bootstrap200Genetic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace nalvi::lfq
