// SPDX-License-Identifier: GPL-3.0-or-later
// The charts that draw one marker per observation, on a million fish with
// ages known to the day and lengths to the millimetre: the three charts of
// the fit analysis window (the same drawings nalvi-cli analisis exports), the
// growth models window's charts and the per-group chart. Each iteration builds
// the chart from the results, as a window does when they arrive, and draws it
// at nalvi-cli's export size, about the size of a window's chart area. A
// window stays responsive when each median is well under a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "bench_platform.h"
#include "core/analysis/fit_analysis.h"
#include "core/charts/growth_chart.h"
#include "core/groups/group_analysis.h"
#include "core/groups/group_model.h"
#include "core/models/comparison.h"
#include "render/analysis_plots.h"
#include "render/group_chart.h"
#include "render/image_canvas.h"
#include "render/models_chart.h"
#include "ui/app_context.h"
#include "ui/fit_analysis_window.h"

namespace {

using nalvi::bench::BenchPlatform;

constexpr int kRows = 1000000;

// Ages from half a year to 15 years known to the day, lengths on
// 600·(1 − e^(−0.25·(t + 0.5))) with normal noise of sd 25, to the
// millimetre, from a fixed seed: about 446 000 distinct (age, length) pairs.
struct Fish {
  std::vector<double> age, length;
};

const Fish& million() {
  static const Fish fish = [] {
    Fish f;
    std::mt19937_64 rng(2026);
    std::uniform_int_distribution<int> day(180, 15 * 365 - 1);
    std::normal_distribution<double> noise(0.0, 25.0);
    std::vector<std::pair<double, double>> rows;
    for (int i = 0; i < kRows; ++i) {
      const double t = std::round(day(rng) / 365.25 * 1e4) / 1e4;
      rows.emplace_back(t, std::round(600.0 * (1.0 - std::exp(-0.25 * (t + 0.5))) + noise(rng)));
    }
    // In order of age, as a loaded file is.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [t, l] : rows) {
      f.age.push_back(t);
      f.length.push_back(l);
    }
    return f;
  }();
  return fish;
}

// The fish as loaded data.
const nalvi::Workspace& loaded() {
  static const nalvi::Workspace s = [] {
    nalvi::Workspace w;
    w.edad.resize(kRows);
    w.talla.resize(kRows);
    for (int i = 1; i <= kRows; ++i) {
      w.edad(i) = million().age[static_cast<std::size_t>(i - 1)];
      w.talla(i) = million().length[static_cast<std::size_t>(i - 1)];
    }
    w.n_datos = kRows;
    return w;
  }();
  return s;
}

const nalvi::analysis::AnalysisResult& analysed() {
  static const nalvi::analysis::AnalysisResult r = [] {
    nalvi::analysis::AnalysisOptions o;
    o.bootstrap = 0;
    return nalvi::analysis::analyse(loaded(), o);
  }();
  return r;
}

const nalvi::analysis::Sample& sample() {
  static const nalvi::analysis::Sample s = [] {
    nalvi::analysis::Sample out;
    for (int i = 0; i < kRows; ++i)
      out.push_back({million().age[static_cast<std::size_t>(i)], million().length[static_cast<std::size_t>(i)], 1.0});
    return out;
  }();
  return s;
}

const nalvi::models::Comparison& compared() {
  static const nalvi::models::Comparison c = [] {
    nalvi::models::FitOptions o;
    o.profile = false;
    o.check_starts = false;
    return nalvi::models::compare_models(sample(), {"vb", "gompertz"}, {}, o);
  }();
  return c;
}

// Two groups (females and males, alternate fish) without fitted curves.
const std::vector<nalvi::groups::GroupData>& two_groups() {
  static const std::vector<nalvi::groups::GroupData> g = [] {
    std::vector<nalvi::groups::GroupData> out(2);
    out[0].name = "Hembras";
    out[1].name = "Machos";
    for (int i = 0; i < kRows; ++i) {
      auto& d = out[static_cast<std::size_t>(i % 2)];
      d.age.push_back(million().age[static_cast<std::size_t>(i)]);
      d.length.push_back(million().length[static_cast<std::size_t>(i)]);
      d.weight.push_back(1.0);
    }
    return out;
  }();
  return g;
}

void time_chart(benchmark::State& state, const std::function<nalvi::plot::Plot()>& chart) {
  nalvi::ensure_gui_application();
  std::size_t markers = 0;
  for (auto _ : state) {
    const nalvi::plot::Plot p = chart();
    const QImage img = nalvi::plot::image(p, nalvi::analysis_plots::kExportSize);
    benchmark::DoNotOptimize(img.constBits());
    markers = 0;
    for (const auto& s : p.points) markers += s.x.size();
  }
  state.counters["marcadores"] = static_cast<double>(markers);
}

namespace ap = nalvi::analysis_plots;

void BM_AnalysisGrowth(benchmark::State& state) {
  const auto& r = analysed();
  time_chart(state, [&] { return ap::growth_with_bands(r); });
}
void BM_AnalysisResidualsByAge(benchmark::State& state) {
  const auto& r = analysed();
  time_chart(state, [&] { return ap::residuals_by_age(r); });
}
void BM_AnalysisResidualsByFitted(benchmark::State& state) {
  const auto& r = analysed();
  time_chart(state, [&] { return ap::residuals_by_fitted(r); });
}
void BM_ModelsChart(benchmark::State& state) {
  const auto& c = compared();
  time_chart(state, [&] { return nalvi::models_plot(c, sample()); });
}
void BM_ModelResiduals(benchmark::State& state) {
  const auto& c = compared();
  time_chart(state, [&] { return nalvi::model_residuals_plot(c.rows.front().fit, sample()); });
}
void BM_ModelFit(benchmark::State& state) {
  const auto& c = compared();
  time_chart(state, [&] { return nalvi::model_fit_plot(c.rows.front().fit, sample(), 0.95); });
}
void BM_GroupsChart(benchmark::State& state) {
  const auto& g = two_groups();
  time_chart(state, [&] { return nalvi::strata_plot(g, {}, nalvi::groups::von_bertalanffy()); });
}

BENCHMARK(BM_AnalysisGrowth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisResidualsByAge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisResidualsByFitted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelsChart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelResiduals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupsChart)->Unit(benchmark::kMillisecond);

// The classic growth-curve chart of the growth-curve and comparison windows,
// on their image surface.
void BM_GrowthCurveChart(benchmark::State& state) {
  nalvi::ensure_gui_application();
  const nalvi::Workspace& s = loaded();
  nalvi::ImageCanvas canvas(nalvi::kGrowthChartWidth, nalvi::kGrowthChartHeight);
  for (auto _ : state) {
    nalvi::draw_growth_chart(canvas, s, 600, 0.25, -0.5);
    benchmark::DoNotOptimize(canvas.Image().constBits());
  }
}
BENCHMARK(BM_GrowthCurveChart)->Unit(benchmark::kMillisecond);

// The whole "Calcular" of the fit analysis window, from the click until the
// results are shown and every chart tab has been painted: the analysis on
// its worker thread (see BM_AnalyseMillion) and, on the window's thread, the
// tables, the texts, the charts built and drawn.
void BM_AnalysisWindow(benchmark::State& state) {
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  ctx.state = loaded();
  for (auto _ : state) {
    auto* w = new nalvi::FitAnalysisWindow(ctx);
    w->show();
    w->findChild<QLineEdit*>("txt_bootstrap")->setText("0");
    QApplication::processEvents();
    w->findChild<QPushButton*>("cmd_calcular")->click();
    w->waitForRun();
    auto* tabs = w->findChild<QTabWidget*>("tab_graficos");
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      w->repaint();
      QApplication::processEvents();
    }
    state.PauseTiming();
    delete w;
    state.ResumeTiming();
  }
  nalvi::bench::failed(state, platform);
}
BENCHMARK(BM_AnalysisWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The analysis itself, which the window runs on a worker thread: the figure
// says how long a user waits for the results, not how long the window is
// blocked.
void BM_AnalyseMillion(benchmark::State& state) {
  nalvi::analysis::AnalysisOptions o;
  o.bootstrap = 0;
  for (auto _ : state) benchmark::DoNotOptimize(nalvi::analysis::analyse(loaded(), o).ssq);
}
BENCHMARK(BM_AnalyseMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return nalvi::bench::run_window_benchmarks(argc, argv); }
