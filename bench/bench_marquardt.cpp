// SPDX-License-Identifier: GPL-3.0-or-later
// The Marquardt-Levenberg fit at its largest: 16 383 observations unweighted,
// and 12 age classes whose frequencies add up to 10^9 (the sums repeat each
// class's term without copying rows, so time and memory do not grow with the
// total). Allocated bytes are counted to show the second point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "bench_data.h"
#include "core/nonlinear/fit_statistics.h"
#include "core/nonlinear/marquardt.h"

namespace {

std::atomic<std::size_t> g_allocated{0};

}  // namespace

void* operator new(std::size_t n) {
  g_allocated.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace nalvi {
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

class NoView : public StatsView {
 public:
  void set_cell(int, int, int, const std::string&) override {}
  void set_r2(const std::string&) override {}
};

void fit(benchmark::State& state, Workspace s, Modo modo) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::size_t before = g_allocated.load();
    StringSink report;
    const ResultadoMarquardt r = ajuste_marquardt(s, modo, 500, 1, 0.1, report);
    NoView view;
    benchmark::DoNotOptimize(escribir_resultados(s, r, view, report));
    bytes = g_allocated.load() - before;
  }
  state.counters["bytes_allocated"] = static_cast<double>(bytes);
}

void BM_Unweighted16383(benchmark::State& state) {
  fit(state, bench::fish(16383, state.range(0) == 1), Modo::NoPonderado);
}
void BM_Weighted12Classes(benchmark::State& state) {
  fit(state, classes(static_cast<double>(state.range(0))), Modo::Ponderado);
}

// The fit alone (its report discarded, no statistics), unweighted, on 1 201
// and 16 382 fish with ages known to the day and with whole ages, sorted by
// age as loading a file leaves them.
class NoReport : public ReportSink {
 public:
  void append(const std::string&) override {}
};

void BM_FitOnly(benchmark::State& state) {
  Workspace s = bench::sorted_fish(static_cast<int>(state.range(0)), state.range(1) == 1);
  for (auto _ : state) {
    NoReport report;
    benchmark::DoNotOptimize(ajuste_marquardt(s, Modo::NoPonderado, 500, 1, 0.1, report));
  }
}

// Second argument (first for the whole run): 1 ages known to the day, 0 whole ages.
BENCHMARK(BM_Unweighted16383)->ArgName("al_dia")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitOnly)
    ->ArgNames({"peces", "al_dia"})
    ->ArgsProduct({{1201, 16382}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Weighted12Classes)->Arg(12)->Arg(1000000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nalvi
