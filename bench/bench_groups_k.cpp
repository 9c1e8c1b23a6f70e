// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of groups at sizes that occur with ages read to the day
// (every age nearly distinct, the costliest case for the fits): two groups of
// 16 382 fish with all eight models, the tests and each group's profile
// intervals; six groups of 5 000 with all eight models and the pairwise tests;
// the two groups with the Gompertz curve, adapted from the growth models.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/groups/group_analysis.h"

namespace nalvi {
namespace {

groups::GroupData fish(int n, double linf, double k, unsigned seed) {
  groups::GroupData g;
  g.name = "g" + std::to_string(seed);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> age(1, 15);
  std::normal_distribution<double> noise(0, 4);
  for (int i = 0; i < n; ++i) {
    const double t = std::round(age(rng) * 365) / 365;
    g.age.push_back(t);
    g.length.push_back(std::round((linf * (1 - std::exp(-k * (t + 0.4))) + noise(rng)) * 10) / 10);
    g.weight.push_back(1.0);
  }
  return g;
}

void BM_TwoGroupsWithProfiles(benchmark::State& state) {
  const std::vector<groups::GroupData> data{fish(16382, 95, 0.3, 5), fish(16382, 90, 0.32, 6)};
  groups::GroupsOptions o;
  o.variance = state.range(0) == 0 ? groups::Variance::Common : groups::Variance::PerGroup;
  o.profiles = state.range(1) == 1;
  for (auto _ : state) {
    groups::GroupAnalysis a = groups::analyse_groups(data, o);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "varianza comun" : "varianza por grupo") +
                 (o.profiles ? "" : ", sin perfiles"));
}
BENCHMARK(BM_TwoGroupsWithProfiles)->Args({0, 1})->Args({1, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);

void BM_SixGroupsWithPairs(benchmark::State& state) {
  std::vector<groups::GroupData> data;
  for (unsigned g = 0; g < 6; ++g) data.push_back(fish(5000, 85 + 3 * g, 0.28 + 0.01 * g, 10 + g));
  groups::GroupsOptions o;
  o.variance = state.range(0) == 0 ? groups::Variance::Common : groups::Variance::PerGroup;
  o.profiles = state.range(1) == 1;
  for (auto _ : state) {
    groups::GroupAnalysis a = groups::analyse_groups(data, o);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "varianza comun" : "varianza por grupo") +
                 (o.profiles ? ", con perfiles" : ""));
}
BENCHMARK(BM_SixGroupsWithPairs)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

void BM_TwoGroupsGompertz(benchmark::State& state) {
  const std::vector<groups::GroupData> data{fish(16382, 95, 0.3, 5), fish(16382, 90, 0.32, 6)};
  groups::GroupsOptions o;
  o.model = groups::group_curve("gompertz", {}, data);
  o.profiles = state.range(0) == 1;
  for (auto _ : state) {
    groups::GroupAnalysis a = groups::analyse_groups(data, o);
    benchmark::DoNotOptimize(a);
  }
  state.SetLabel(o.profiles ? "varianza comun" : "varianza comun, sin perfiles");
}
BENCHMARK(BM_TwoGroupsGompertz)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nalvi
