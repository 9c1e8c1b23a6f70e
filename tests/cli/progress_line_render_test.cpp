// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line of a long nalvi-cli run, on a clock the test moves.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nalvi::cli {
namespace {

TEST(ProgressLine, ShownOnlyWhenTheRunLooksLongAndErasedAtTheEnd) {
  double now = 100.0;
  std::ostringstream out;
  {
    // 100 of 1000 in 0.1 s: 1 s in all, never shown.
    ProgressLine quick(out, "Bootstrap", [&] { return now; });
    now += 0.1;
    quick.update(100, 1000);
    now += 0.3;
    quick.update(400, 1000);
  }
  EXPECT_EQ(out.str(), "");

  // 50 of 1000 after 0.5 s: 10 s in all, 9.5 s left.
  ProgressLine slow(out, "Bootstrap", [&] { return now; });
  now += 0.5;
  slow.update(50, 1000);
  const std::string first = "\rBootstrap: 50 de 1000 (5 %), quedan unos 10 s";
  EXPECT_EQ(out.str(), first);
  // Within 0.2 s of the last update nothing is written.
  now += 0.1;
  slow.update(60, 1000);
  EXPECT_EQ(out.str(), first);
  // Later, a shorter text overwrites the longer one completely.
  now += 59.4;
  slow.update(999, 1000);
  const std::string second = "\rBootstrap: 999 de 1000 (99 %), quedan unos 1 s";
  EXPECT_EQ(out.str(), first + second);
  slow.finish();
  EXPECT_EQ(out.str(), first + second + "\r" + std::string(second.size() - 1, ' ') + "\r");
}

TEST(ProgressLine, RemainingTimeInUnitsThatFit) {
  // The rounding of seconds to minutes and hours: 90 s is "2 min" (1.5 rounded up).
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0.2, "1 s"},
               {59.4, "59 s"},
               {90, "2 min"},
               {3599, "60 min"},
               {3600 + 29 * 60, "1 h 29 min"},
               {6.5 * 3600, "6 h 30 min"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressLine::text("B", 1, 4, c.seconds), std::string("B: 1 de 4 (25 %), quedan unos ") + c.text);
  }
}

}  // namespace
}  // namespace nalvi::cli
