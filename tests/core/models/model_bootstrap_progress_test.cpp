// SPDX-License-Identifier: GPL-3.0-or-later
// The bootstrap of a comparison of models tells its progress model by model
// and stops on the caller's flag, without changing any result.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/models/comparison.h"

namespace nalvi::models {
namespace {

// Maps each model id to its bootstrap estimates, leaving out models without a bootstrap, so two
// maps compare equal only when the same models were resampled with identical draws.
std::map<std::string, std::vector<Eigen::VectorXd>> estimates(const Comparison& c) {
  std::map<std::string, std::vector<Eigen::VectorXd>> out;
  for (const ComparisonRow& row : c.rows) {
    if (row.fit.bootstrap) out[row.fit.id] = row.fit.bootstrap->estimates;
  }
  return out;
}

TEST(ModelBootstrapProgress, NumbersTheModelsPassesTheCancelFlagAndChangesNoResult) {
  Workspace s;
  ASSERT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/nl_perca.csv"), LoadResult::Loaded);
  const analysis::Sample sample = analysis::make_sample(s, false);
  const std::vector<std::string> ids = {"vb", "gompertz"};
  FitOptions options;
  options.bootstrap = 30;
  options.seed = 3;
  options.profile = false;
  // Same seed and count without a callback or flag: this gives the estimates that the run
  // reporting its progress must reproduce exactly.
  const Comparison plain = compare_models(sample, ids, {}, options);
  ASSERT_EQ(estimates(plain).size(), 2u);

  std::vector<int> runs;
  int last_done = -1;
  std::atomic<bool> cancel{false};
  // Records the index of the model being resampled each time progress is told; the total is the
  // resample count of one model, 30, not of the whole comparison.
  options.progress = [&](int model, int done, int total) {
    runs.push_back(model);
    last_done = done;
    EXPECT_EQ(total, 30);
  };
  options.cancel = &cancel;
  EXPECT_EQ(estimates(compare_models(sample, ids, {}, options)), estimates(plain));
  ASSERT_FALSE(runs.empty());
  // Models are numbered in the order of ids (vb 0, gompertz 1), and the last report counts all 30
  // resamples.
  EXPECT_EQ(runs.front(), 0);
  EXPECT_EQ(runs.back(), 1);
  EXPECT_EQ(last_done, 30);

  // One model fitted alone is model 0.
  runs.clear();
  fit_model(sample, "gompertz", {}, options);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back(), 0);

  // With the flag already set, every row still comes back, its bootstrap marked cancelled and
  // holding no estimates.
  cancel = true;
  for (const ComparisonRow& row : compare_models(sample, ids, {}, options).rows) {
    ASSERT_TRUE(row.fit.bootstrap) << row.fit.id;
    EXPECT_TRUE(row.fit.bootstrap->cancelled);
    EXPECT_TRUE(row.fit.bootstrap->estimates.empty());
  }
}

}  // namespace
}  // namespace nalvi::models
