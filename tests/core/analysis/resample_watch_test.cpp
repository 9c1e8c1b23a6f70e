// SPDX-License-Identifier: GPL-3.0-or-later
// The watch that gives runs of the bootstrap started on this thread the
// caller's progress and cancel flag when the code between passes neither.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/analysis/resample_watch.h"
#include "core/data/data_file.h"

namespace nalvi::analysis {
namespace {

TEST(ResampleWatch, NumbersTheRunsPassesTheCancelFlagAndChangesNoResult) {
  Workspace s;
  ASSERT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/nl_perca.csv"), LoadResult::Loaded);
  const Sample sample = make_sample(s, false);
  // A cheap refit: the mean length of the youngest age of the resample.
  const Refit refit = [](const std::vector<GrowthModel::Age>& ages, double) -> std::optional<Eigen::VectorXd> {
    Eigen::VectorXd v(1);
    v(0) = ages.front().mean;
    return v;
  };
  const Resamples plain = run_resamples(sample, 30, 3, refit);

  std::vector<int> runs;
  int last_done = -1;
  std::atomic<bool> cancel{false};
  {
    const ResampleWatch watch(
        [&](int run, int done, int total) {
          runs.push_back(run);
          last_done = done;
          EXPECT_EQ(total, 30);
        },
        &cancel);
    EXPECT_EQ(ResampleWatch::current(), &watch);
    EXPECT_EQ(run_resamples(sample, 30, 3, refit).estimates, plain.estimates);
    EXPECT_EQ(run_resamples(sample, 30, 3, refit).estimates, plain.estimates);
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front(), 0);
    EXPECT_EQ(runs.back(), 1);
    EXPECT_EQ(last_done, 30);

    // A progress given to the run itself is the one called.
    const std::size_t heard = runs.size();
    int own = 0;
    run_resamples(sample, 10, 3, refit, 0, [&](int, int) { ++own; });
    EXPECT_GT(own, 0);
    EXPECT_EQ(runs.size(), heard);

    cancel = true;
    const Resamples stopped = run_resamples(sample, 30, 3, refit);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_TRUE(stopped.estimates.empty());
  }
  EXPECT_EQ(ResampleWatch::current(), nullptr);
}

}  // namespace
}  // namespace nalvi::analysis
