// SPDX-License-Identifier: GPL-3.0-or-later
// The suggested start must carry the unchanged Marquardt fit to convergence
// on every real data set, individual and aggregated, in both modes.
#include "core/analysis/start_values.h"

#include <gtest/gtest.h>

#include <string>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/nonlinear/marquardt.h"
#include "core/nonlinear/report_sink.h"

namespace nalvi::analysis {
namespace {

struct Case {
  const char* file;
  bool weighted;
};

const Case kCases[] = {
    {"cabezon.csv", false},      {"cabezon_agg.csv", false},      {"cabezon_agg.csv", true},
    {"croaker2.csv", false},     {"croaker2_agg.csv", false},     {"croaker2_agg.csv", true},
    {"europerch_tj.csv", false}, {"europerch_tj_agg.csv", false}, {"europerch_tj_agg.csv", true},
    {"reddrum.csv", false},      {"reddrum_agg.csv", false},      {"reddrum_agg.csv", true},
    {"stripedbass2.csv", false}, {"stripedbass2_agg.csv", false}, {"stripedbass2_agg.csv", true},
};

TEST(SuggestedStart, LeadsTheMarquardtFitToConvergenceOnEveryRealDataSet) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + (c.weighted ? " ponderado" : " no ponderado"));
    Workspace s;
    ASSERT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/real/" + c.file), LoadResult::Loaded);
    const Suggestion start = suggest_start(make_sample(s, c.weighted));
    StringSink report;
    const ResultadoMarquardt fit = ajuste_marquardt(s, c.weighted ? Modo::Ponderado : Modo::NoPonderado, start.b(0),
                                                    start.b(1), start.b(2), report);
    EXPECT_FALSE(fit.interrumpido);
    EXPECT_GT(fit.b[0], 0.0);
    EXPECT_GT(fit.b[1], 0.0);
    // The fit reached the least-squares optimum, not just a stop.
    const Optimum exact = fit_growth(make_sample(s, c.weighted), start.b);
    ASSERT_TRUE(exact.converged);
    EXPECT_NEAR(fit.ssq, exact.ssq, 1e-6 * exact.ssq);
  }
}

TEST(SuggestedStart, IsNeededWhereTheDefaultStartOverflows) {
  Workspace s;
  ASSERT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/real/cabezon_agg.csv"), LoadResult::Loaded);
  StringSink report;
  EXPECT_THROW(ajuste_marquardt(s, Modo::NoPonderado, 500, 1, 0.1, report), Failure);
  const auto texts = suggestion_texts(suggest_start(make_sample(s, false)));
  // What "Sugerir" writes: 4 decimals, read back by the window like any typed value.
  for (const std::string& t : texts) EXPECT_EQ(t.size() - t.find('.'), 5u) << t;
}

}  // namespace
}  // namespace nalvi::analysis
