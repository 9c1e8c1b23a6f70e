// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of two groups at the largest file size: 16 382 fish each,
// the general model, the shared-parameter models from all their starts and
// the tests, profiles left out. Ages are whole years (15 distinct ages, the
// usual case) or read to the day (every age distinct, the costliest case).
// Then the comparison as `nalvi-cli comparar A B` makes it, profiles and all,
// on the two groups of 8 191 fish aged to the day that bench/whole_process.py
// times as a whole process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "bench_data.h"
#include "core/groups/group_comparison.h"

namespace nalvi {
namespace {

constexpr int kFish = 16382;

Workspace fish(double linf, unsigned seed, bool whole_ages) {
  Workspace s;
  s.edad.resize(kFish);
  s.talla.resize(kFish);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> age(1, 15);
  std::normal_distribution<double> noise(0, 4);
  for (int i = 1; i <= kFish; ++i) {
    const double t = whole_ages ? std::round(age(rng)) : std::round(age(rng) * 365) / 365;
    s.edad(i) = t;
    s.talla(i) = std::round((linf * (1 - std::exp(-0.3 * (t + 0.4))) + noise(rng)) * 10) / 10;
  }
  s.n_datos = static_cast<nalvi::Counter>(kFish);
  return s;
}

void BM_CompareGroups(benchmark::State& state) {
  const bool whole = state.range(0) == 1;
  const std::vector<groups::GroupData> data{groups::group_from(fish(95, 5, whole), "A", false),
                                            groups::group_from(fish(90, 6, whole), "B", false)};
  groups::GroupsOptions o;
  o.profiles = false;
  for (auto _ : state) {
    groups::GroupAnalysis c = groups::analyse_groups(data, o);
    benchmark::DoNotOptimize(c);
  }
  state.SetLabel(whole ? "edades enteras" : "edades al dia");
}
BENCHMARK(BM_CompareGroups)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Fish aged to the day, as whole_process.py writes them.
groups::GroupData days(const char* name, double linf, double k, unsigned seed) {
  const Workspace s = bench::fish(8191, true, seed, linf, k);
  groups::GroupData g;
  g.name = name;
  for (int i = 1; i <= s.n_datos; ++i) {
    g.age.push_back(s.edad(i).num);
    g.length.push_back(s.talla(i).num);
    g.weight.push_back(1.0);
  }
  return g;
}

void BM_CompareTwoGroupsAgedToTheDay(benchmark::State& state) {
  const std::vector<groups::GroupData> data{days("a", 95, 0.3, 11), days("b", 90, 0.33, 12)};
  const groups::GroupsOptions o;
  for (auto _ : state) {
    groups::GroupAnalysis c = groups::analyse_groups(data, o);
    benchmark::DoNotOptimize(c);
  }
  state.SetLabel("2 x 8191 edades al dia, con perfiles, objetivo < 50 ms");
}
BENCHMARK(BM_CompareTwoGroupsAgedToTheDay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nalvi
