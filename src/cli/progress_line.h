// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace nalvi::cli {

// A line on a terminal updated in place while a long run goes on: what is
// being done, how far, and the remaining time estimated from the pace so far.
// It appears only once the run looks like taking more than kShowAfter seconds
// in all, and is erased when the run ends, so a short run prints nothing.
class ProgressLine {
 public:
  static constexpr double kShowAfter = 2.0;  // seconds, estimated total

  // `clock` gives seconds from any fixed origin (steady by default).
  ProgressLine(std::ostream& out, std::string what, std::function<double()> clock = {});
  ~ProgressLine();

  void update(long long done, long long total);
  // Erases the line if it was shown.
  void finish();

  // "Bootstrap: 120 de 1000 (12 %), quedan unos 34 s", the remaining time in
  // s, min or h as it grows.
  static std::string text(const std::string& what, long long done, long long total, double remaining_seconds);

 private:
  std::ostream& out_;
  std::string what_;
  std::function<double()> clock_;
  double start_ = 0.0;
  double last_shown_ = -1.0;
  std::size_t shown_width_ = 0;
};

}  // namespace nalvi::cli
