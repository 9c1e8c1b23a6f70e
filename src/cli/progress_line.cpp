// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace nalvi::cli {
namespace {

// A steady clock cannot be set back, so the elapsed time measured from start_ never jumps or goes
// negative.
double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Characters as the terminal counts them: UTF-8 continuation bytes take none.
std::size_t width(const std::string& s) {
  // Counts every byte that is not of the form 10xxxxxx. For example, "é" is the two bytes C3 A9,
  // and only C3 counts, so the width is 1.
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// An empty `clock` falls back to steady_seconds. start_ may read clock_ here because clock_ is
// declared, and so initialised, before it.
ProgressLine::ProgressLine(std::ostream& out, std::string what, std::function<double()> clock)
    : out_(out), what_(std::move(what)), clock_(clock ? std::move(clock) : steady_seconds), start_(clock_()) {}

ProgressLine::~ProgressLine() { finish(); }

std::string ProgressLine::text(const std::string& what, long long done, long long total, double remaining) {
  // A total of 0 shows 100 %. 120 of 1000 gives 12 %.
  const long long percent = total > 0 ? done * 100 / total : 100;
  std::string left;
  // Negative estimates count as 0, and under a minute at least "1 s" is shown. 90 s becomes (90 +
  // 30) / 60 = 2 min, and 3700 s becomes "1 h 2 min".
  const long long s = std::llround(std::max(0.0, remaining));
  if (s < 60) left = std::to_string(std::max(1LL, s)) + " s";
  else if (s < 3600) left = std::to_string((s + 30) / 60) + " min";
  else left = std::to_string(s / 3600) + " h " + std::to_string((s % 3600 + 30) / 60) + " min";
  return what + ": " + std::to_string(done) + " de " + std::to_string(total) + " (" + std::to_string(percent) +
         " %), quedan unos " + left;
}

void ProgressLine::update(long long done, long long total) {
  const double now = clock_();
  const double elapsed = now - start_;
  if (done <= 0 || total <= 0 || done >= total) return;
  // The pace so far; a quarter of a second at least, so that the first
  // resamples (slower while the threads start) do not decide alone.
  if (elapsed < 0.25) return;
  // The rate so far is extrapolated. After 2 s for 100 of 1000, the remaining time is 2 × 900 /
  // 100 = 18 s.
  const double remaining = elapsed * static_cast<double>(total - done) / static_cast<double>(done);
  // The line first appears only when the estimated total exceeds kShowAfter. Once shown, it keeps
  // updating even if the estimate falls.
  if (shown_width_ == 0 && elapsed + remaining <= kShowAfter) return;
  // Redraws happen at most five times a second.
  if (last_shown_ >= 0.0 && now - last_shown_ < 0.2) return;
  last_shown_ = now;
  const std::string line = text(what_, done, total, remaining);
  const std::size_t w = width(line);
  out_ << '\r' << line;
  // Spaces cover the tail of a longer line drawn earlier, since '\r' only moves back to the start
  // of the line.
  if (w < shown_width_) out_ << std::string(shown_width_ - w, ' ');
  out_ << std::flush;
  shown_width_ = std::max(shown_width_, w);
}

void ProgressLine::finish() {
  if (shown_width_ == 0) return;
  // Blanks the widest line ever shown and returns to column 0. Resetting the width makes a second
  // call, such as from the destructor, write nothing.
  out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

}  // namespace nalvi::cli
