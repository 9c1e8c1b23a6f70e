// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>

namespace nalvi::analysis {

// Progress and cancel for the runs of run_resamples started on this thread
// while the watch lives, for a caller that reaches them through code that
// passes neither (a comparison of growth models bootstraps each model in
// turn). Runs are numbered 0, 1, ... as they start; progress is called on
// this thread. Arguments given to run_resamples itself take precedence.
class ResampleWatch {
 public:
  using RunProgress = std::function<void(int run, int done, int total)>;
  ResampleWatch(RunProgress progress, const std::atomic<bool>* cancel);
  ~ResampleWatch();
  ResampleWatch(const ResampleWatch&) = delete;
  ResampleWatch& operator=(const ResampleWatch&) = delete;

  // The innermost watch of this thread, or null.
  static ResampleWatch* current();
  int startRun() { return runs_++; }
  const RunProgress& progress() const { return progress_; }
  const std::atomic<bool>* cancel() const { return cancel_; }

 private:
  RunProgress progress_;
  const std::atomic<bool>* cancel_;
  ResampleWatch* outer_;
  int runs_ = 0;
};

}  // namespace nalvi::analysis
