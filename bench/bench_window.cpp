// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop program on the largest file: "Realizar" of the non-linear window
// until the window has repainted (the first, second and tenth report appended),
// and opening the data file until the data table is shown and painted, with
// that time split into the file reader and the table. Each median should stay
// under 20 ms. Runs on the offscreen platform.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench_data.h"
#include "bench_platform.h"
#include "core/data/data_file.h"
#include "ui/app_context.h"
#include "ui/data_window.h"
#include "ui/main_window.h"
#include "ui/marquardt_window.h"
#include "ui/report_view.h"
#include "ui/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kObservations = 16382;

// Whole ages 1..15 on 95·(1 − e^(−0.3·(t + 0.4))) with normal noise of sd 4,
// lengths to one decimal, from a fixed seed: the file bench/whole_process.py
// times nalvi-cli on, in kind and size.
std::string data_file() {
  static const fs::path path =
      fs::temp_directory_path() / ("nalvi_bench_window_" + std::to_string(::getpid()) + ".csv");
  static const struct File {
    File() {
      std::mt19937 rng(5);
      std::uniform_int_distribution<int> age(1, 15);
      std::normal_distribution<double> noise(0.0, 4.0);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      for (int i = 0; i < kObservations; ++i) {
        const int t = age(rng);
        const double length = std::round((95 * (1 - std::exp(-0.3 * (t + 0.4))) + noise(rng)) * 10) / 10;
        std::fprintf(f, "%d,%.1f\n", t, length);
      }
      std::fclose(f);
    }
    ~File() { std::remove(path.c_str()); }
  } file;
  return path.string();
}

using nalvi::bench::BenchPlatform;
using nalvi::bench::failed;

void loaded(nalvi::AppContext& ctx, benchmark::State& state) {
  if (nalvi::load_data_file(ctx.state, data_file()) != nalvi::LoadResult::Loaded) state.SkipWithError("not loaded");
}

// Run `runs` of "Realizar" with the default start 500, 1, 0.1; the last one
// timed, from the click until the window has painted.
void BM_Realizar(benchmark::State& state) {
  nalvi::bench::target(state, "< 20 ms");
  const int runs = static_cast<int>(state.range(0));
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  loaded(ctx, state);
  for (auto _ : state) {
    state.PauseTiming();
    QWidget* w = nalvi::create_frmMarq(ctx);
    w->show();
    w->findChild<QRadioButton*>("opt_npn")->click();
    QApplication::processEvents();  // the window as the user sees it before the click
    auto* realizar = w->findChild<QPushButton*>("Command1");
    for (int i = 1; i < runs; ++i) {
      realizar->click();
      w->repaint();
      QApplication::processEvents();
    }
    state.ResumeTiming();
    realizar->click();
    w->repaint();
    QApplication::processEvents();
    state.PauseTiming();
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  failed(state, platform);
}
BENCHMARK(BM_Realizar)->ArgName("ejecucion")->Arg(1)->Arg(2)->Arg(10)->Iterations(20)->Unit(benchmark::kMillisecond);

// The report box alone: the `runs`-th report of 16 382 observations appended
// to the box and painted, which should cost the same whatever came before.
void BM_ReportAppend(benchmark::State& state) {
  nalvi::bench::target(state, "< 20 ms");
  const int runs = static_cast<int>(state.range(0));
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  loaded(ctx, state);
  auto* w = static_cast<nalvi::MarquardtWindow*>(nalvi::create_frmMarq(ctx));
  w->findChild<QRadioButton*>("opt_npn")->click();
  w->findChild<QPushButton*>("Command1")->click();
  const std::string report = w->reportText().toStdString();
  delete w;
  for (auto _ : state) {
    state.PauseTiming();
    auto* view = new nalvi::ReportView;
    view->resize(449, 457);
    view->show();
    for (int i = 1; i < runs; ++i) view->append(report);
    view->repaint();
    std::string text = report;
    state.ResumeTiming();
    view->append(std::move(text));
    view->repaint();
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
  state.counters["lineas"] = static_cast<double>(std::count(report.begin(), report.end(), '\n'));
  failed(state, platform);
}
BENCHMARK(BM_ReportAppend)->ArgName("ejecucion")->Arg(1)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

// The whole "Abrir": reading, sorting, the main window's status and the new
// data table, shown and painted.
void BM_OpenUntilTableShown(benchmark::State& state) {
  nalvi::bench::target(state, "< 20 ms");
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  nalvi::MainWindow main(ctx);
  main.show();
  QApplication::processEvents();
  const QString path = QString::fromStdString(data_file());
  for (auto _ : state) {
    if (!main.loadDataFile(path)) state.SkipWithError("not loaded");
    QWidget* table = ctx.find("frmdata");
    table->repaint();
    main.repaint();
    QApplication::processEvents();
  }
  failed(state, platform);
}
BENCHMARK(BM_OpenUntilTableShown)->Unit(benchmark::kMillisecond);

// Its two parts: the file reader alone, and the data table of loaded data.
void BM_OpenReaderOnly(benchmark::State& state) {
  nalvi::bench::target(state, "< 20 ms");
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  for (auto _ : state) loaded(ctx, state);
}
BENCHMARK(BM_OpenReaderOnly)->Unit(benchmark::kMillisecond);

void BM_OpenTableOnly(benchmark::State& state) {
  nalvi::bench::target(state, "< 20 ms");
  BenchPlatform platform;
  nalvi::AppContext ctx(platform);
  loaded(ctx, state);
  for (auto _ : state) {
    auto* table = new nalvi::DataWindow(ctx);
    table->show();
    table->repaint();
    QApplication::processEvents();
    state.PauseTiming();
    delete table;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenTableOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return nalvi::bench::run_window_benchmarks(argc, argv); }
