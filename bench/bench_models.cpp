// SPDX-License-Identifier: GPL-3.0-or-later
// Growth models compared on ages known to the day, as fish aged from the
// capture date are: every model's exact optimum (no bootstrap) and the
// bootstrap of four models.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "bench_data.h"
#include "core/models/comparison.h"
#include "core/models/registry.h"

namespace {

using nalvi::analysis::Sample;

// n fish, ages 0.5-12 years to the day, lengths around a seasonal von
// Bertalanffy curve with a normal error of 4 % of the length; fixed seed.
Sample fractional_ages(int n) {
  std::mt19937_64 rng(20261217);
  std::uniform_int_distribution<int> day(183, 12 * 365);
  std::normal_distribution<double> noise(0.0, 1.0);
  Sample s;
  for (int i = 0; i < n; ++i) {
    const double t = day(rng) / 365.0;
    const double season =
        0.6 * 0.3 / (2.0 * M_PI) * (std::sin(2.0 * M_PI * (t - 0.2)) - std::sin(2.0 * M_PI * (-0.5 - 0.2)));
    const double l = 80.0 * (1.0 - std::exp(-0.3 * (t + 0.5) - season));
    s.push_back({t, l * (1.0 + 0.04 * noise(rng)), 1.0});
  }
  return s;
}

void compare_all(benchmark::State& state) {
  const Sample sample = fractional_ages(static_cast<int>(state.range(0)));
  nalvi::bench::target(state, state.range(0) > 10000 ? "< 100 ms" : "< 10 ms");
  nalvi::models::CurveSettings settings;
  settings.l0 = 5.0;
  nalvi::models::FitOptions options;
  options.profile = false;
  options.check_starts = false;  // the suggested starts only, as a comparison table needs
  for (auto _ : state) {
    const auto c = nalvi::models::compare_models(sample, nalvi::models::model_ids(), settings, options);
    benchmark::DoNotOptimize(c.rows.size());
  }
}
// Targets: 16 382 observations under 100 ms, 1 201 fish under 10 ms.
BENCHMARK(compare_all)->Arg(1201)->Arg(16382)->Unit(benchmark::kMillisecond)->UseRealTime();

void bootstrap_four(benchmark::State& state) {
  const Sample sample = fractional_ages(1201);
  nalvi::bench::target(state, "< 1 s");
  nalvi::models::FitOptions options;
  options.profile = false;
  options.check_starts = false;
  options.bootstrap = 1000;
  options.threads = 2;
  for (auto _ : state) {
    const auto c = nalvi::models::compare_models(sample, {"vb", "gompertz", "logistico", "richards"}, {}, options);
    benchmark::DoNotOptimize(c.rows.size());
  }
}
// Target: under 1 s on 2 cores.
BENCHMARK(bootstrap_four)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
