// SPDX-License-Identifier: GPL-3.0-or-later
// Each linear method with its chart, as "Realizar" runs them, on the largest
// data file the reader accepts: 16 383 two-column observations (32 766
// fields). Target: median under 30 ms per method, chart sorts included.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_data.h"
#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "render/image_canvas.h"
#include "core/linear/method_charts.h"
#include "core/linear/methods.h"

namespace {

using nalvi::Workspace;

constexpr int kRows = 16383;

// von Bertalanffy lengths (L∞ 500, K 0.2, t0 −0.5) with a deterministic
// scatter, rounded to 0.1 like measured lengths so that equal keys abound.
// With `distinct_ages` every fish has its own age (Gulland-Holt divides by
// the age step); otherwise ages 1..20 repeat, as in real samples.
Workspace load_largest(bool distinct_ages) {
  static QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath(distinct_ages ? "distintas.csv" : "repetidas.csv").toStdString();
  {
    std::ofstream out(path);
    unsigned seed = 12345;
    for (int i = 0; i < kRows; ++i) {
      seed = seed * 1103515245u + 12345u;
      const double noise = static_cast<double>((seed >> 16) % 2001) / 100.0 - 10.0;
      const double age = distinct_ages ? 1.0 + i * 0.001 : 1.0 + (i % 20);
      const double length = std::round((500.0 * (1.0 - std::exp(-0.2 * (age + 0.5))) + noise) * 10.0) / 10.0;
      char line[64];
      std::snprintf(line, sizeof line, "%.3f,%.1f\n", age, length);
      out << line;
    }
  }
  Workspace s;
  if (nalvi::load_data_file(s, path) != nalvi::LoadResult::Loaded || s.n_datos != kRows) std::abort();
  return s;
}

void run_method(benchmark::State& state, void (*compute)(Workspace&), void (*draw)(nalvi::Canvas&, Workspace&),
                bool distinct_ages, double linf = 0) {
  nalvi::ensure_gui_application();
  nalvi::bench::target(state, "< 30 ms");
  const Workspace loaded = load_largest(distinct_ages);
  nalvi::ImageCanvas canvas(nalvi::kMethodChartWidth, nalvi::kMethodChartHeight);
  for (auto _ : state) {
    state.PauseTiming();
    Workspace s = loaded;
    s.linf_vb = linf;
    state.ResumeTiming();
    try {
      compute(s);
      draw(canvas, s);
    } catch (const nalvi::Failure& f) {
      state.SkipWithError(f.what());
      break;
    }
    benchmark::DoNotOptimize(canvas.Image().constBits());
  }
}

void BM_FordWalford(benchmark::State& st) { run_method(st, nalvi::metodo_fordw, nalvi::draw_fordw_chart, false); }
void BM_Gulland(benchmark::State& st) { run_method(st, nalvi::metodo_gul, nalvi::draw_gul_chart, false); }
void BM_GullandHolt(benchmark::State& st) { run_method(st, nalvi::metodo_gulh, nalvi::draw_gulh_chart, true); }
void BM_BevertonHolt(benchmark::State& st) { run_method(st, nalvi::metodo_bevh, nalvi::draw_bevh_chart, false, 520); }

BENCHMARK(BM_FordWalford)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gulland)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GullandHolt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BevertonHolt)->Unit(benchmark::kMillisecond);

}  // namespace
