// SPDX-License-Identifier: GPL-3.0-or-later
// The platform seam of the window benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <string>

#include "ui/platform/platform.h"

namespace nalvi::bench {

// No dialog may open while timing: any message ends the benchmark with it.
class BenchPlatform : public nalvi::Platform {
 public:
  QString failure;
  void message(QWidget*, const QString& text, nalvi::MsgIcon, const QString&) override { failure = text; }
  QString input(QWidget*, const QString&, const QString&) override { return {}; }
  QString openPath(QWidget*, const QString&, const QStringList&) override { return {}; }
  QString savePath(QWidget*, const QString&, const QStringList&) override { return {}; }
  void showModal(QWidget* window, QWidget*) override { delete window; }
  QString setting(const QString&, const QString&, const QString& fallback) override { return fallback; }
  void setSetting(const QString&, const QString&, const QString&) override {}
  void showHelp(QWidget*, const QString&) override {}
  bool startSystemInfo() override { return false; }
};

inline void failed(benchmark::State& state, const BenchPlatform& platform) {
  static std::string text;  // kept for the report at the end
  if (platform.failure.isEmpty()) return;
  text = platform.failure.toStdString();
  state.SkipWithError(text.c_str());
}

// The main of a window benchmark: offscreen unless told otherwise, with the
// application every widget needs.
inline int run_window_benchmarks(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace nalvi::bench
