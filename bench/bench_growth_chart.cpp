// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the growth-curve chart on the window's image, as each opening does,
// for 42 observations spread over ages 0.5 to 47.5 (47 curve segments).
#include <benchmark/benchmark.h>

#include "core/data/state.h"
#include "core/charts/growth_chart.h"
#include "render/image_canvas.h"

namespace {

nalvi::Workspace half_year_ages() {
  nalvi::Workspace s;
  const int n = 42;
  s.edad.resize(n);
  s.talla.resize(n);
  for (int i = 1; i <= n; ++i) {
    s.edad(i) = 0.5 + (i - 1) * (47.0 / (n - 1));
    s.talla(i) = 1000.0 * (1.0 - 1.0 / (1.0 + 0.2 * i));
  }
  s.n_datos = n;
  return s;
}

void BM_GrowthChart(benchmark::State& state) {
  nalvi::ensure_gui_application();
  const nalvi::Workspace s = half_year_ages();
  nalvi::ImageCanvas canvas(nalvi::kGrowthChartWidth, nalvi::kGrowthChartHeight);
  for (auto _ : state) {
    nalvi::draw_growth_chart(canvas, s, 1000, 0.15, -0.8);
    benchmark::DoNotOptimize(canvas.Image().constBits());
  }
}
BENCHMARK(BM_GrowthChart);

}  // namespace
