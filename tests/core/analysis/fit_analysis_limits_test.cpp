// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis at the edges of what it can do: ill-scaled and nearly linear
// data, fits through the means of every age, very few observations, failing
// bootstrap resamples, missing interval ends and non-finite values.
#include "core/analysis/fit_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "support/state_builder.h"

namespace nalvi::analysis {
namespace {

Workspace load(const std::string& name) {
  Workspace s;
  EXPECT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/" + name), LoadResult::Loaded);
  return s;
}

AnalysisOptions no_bootstrap() {
  AnalysisOptions o;
  o.bootstrap = 0;
  return o;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Ages 1-7 with lengths on a nearly straight line: the optimum has L_inf far
// beyond the data and K near 0, and J'J has a condition number near 1e18
// unscaled (about 5e6 with scaled columns).
const std::vector<double> kLinearAges = {1, 2, 3, 4, 5, 6, 7};
const std::vector<double> kLinearLengths = {10, 20.2, 30.1, 40.1, 49.8, 60.1, 69.8};

TEST(FitAnalysisLimits, NearlyLinearDataReachTheirFiniteOptimum) {
  // Reference: scipy least_squares (method "lm", analytic Jacobian, tolerances
  // 1e-15) polished by Gauss-Newton steps in 50-digit mpmath arithmetic;
  // SE from s2 (J'J)^-1 at that optimum.
  const double b[3] = {3821.0155534262408, 0.0026344270045090654, -0.0013479697784859148};
  const double se[3] = {4740.593414, 0.00330303889646, 0.0234449468511};
  Workspace s;
  testing::fill_state(s, kLinearAges, kLinearLengths);
  AnalysisOptions from_default = no_bootstrap();
  AnalysisOptions from_optimum = no_bootstrap();
  from_optimum.start = Vec3(b[0], b[1], b[2]);
  for (const AnalysisOptions& o : {from_default, from_optimum}) {
    const AnalysisResult r = analyse(s, o);
    EXPECT_TRUE(r.converged);
    // S is computed in double to about 1e-11 here (1 - e^(-K t) loses three
    // digits), and the estimates are known to a correspondingly small part of
    // their standard errors.
    EXPECT_NEAR(r.ssq, 0.090924753755356664, 1e-11 * 0.0909);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(r.b(j), b[j], 1e-5 * se[j]) << j;
      EXPECT_NEAR(r.se(j), se[j], 1e-5 * se[j]) << j;
    }
  }
}

// Ages in days instead of years, or lengths in micrometres instead of
// metres: the estimates change by exactly the units (L_inf with the lengths,
// K against the ages, t0 with the ages), S with the square of the lengths.
TEST(FitAnalysisLimits, EstimatesScaleWithTheUnits) {
  struct Units {
    double age, length;
  };
  for (const char* file : {"real/cabezon.csv", "real/stripedbass2.csv"}) {
    const Workspace base = load(file);
    const AnalysisResult ref = analyse(base, no_bootstrap());
    for (const Units u : {Units{365.0, 1.0}, Units{1.0, 1e6}, Units{365.0, 1e6}}) {
      SCOPED_TRACE(std::string(file) + " edades x" + std::to_string(u.age) + " tallas x" + std::to_string(u.length));
      Workspace s = base;
      for (int i = 1; i <= s.n_datos; ++i) {
        s.edad(i).num *= u.age;
        s.talla(i).num *= u.length;
      }
      const AnalysisResult r = analyse(s, no_bootstrap());
      EXPECT_TRUE(r.converged);
      // stripedbass2 is ill-conditioned: its converged fits agree to about
      // 5e-5 in L_inf and K, so that is the tolerance for it too.
      const double tol = 1e-6;
      EXPECT_NEAR(r.b(0) / u.length, ref.b(0), 5e-5 * ref.b(0));
      EXPECT_NEAR(r.b(1) * u.age, ref.b(1), 5e-5 * ref.b(1));
      EXPECT_NEAR(r.b(2) / u.age, ref.b(2), 5e-5 * std::abs(ref.b(2)) + 1e-9);
      EXPECT_NEAR(r.ssq / (u.length * u.length), ref.ssq, tol * ref.ssq);
      for (int j = 0; j < 3; ++j) {
        const double unit = j == 0 ? u.length : j == 1 ? 1.0 / u.age : u.age;
        EXPECT_NEAR(r.se(j) / unit, ref.se(j), 1e-4 * ref.se(j)) << j;
      }
    }
  }
}

TEST(FitAnalysisLimits, WeightsScaledByACommonFactorLeaveTheEstimates) {
  const Sample sample = make_sample(load("real/croaker2_agg.csv"), true);
  const Vec3 start = suggest_start(sample).b;
  const Optimum ref = fit_growth(sample, start);
  ASSERT_TRUE(ref.converged);
  // The weighted optimum, found once with mpmath at 50 digits (Newton on the
  // normal equations of the frequency-weighted sum of squares).
  const double exact[3] = {413.734646970860249, 0.251621832420919071, -2.02584203662835362};
  // To the 1e-8 the analysis asks of any optimum; the scaled fits below must
  // then agree with this one to 1e-9.
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(ref.params(j), exact[j], 1e-8 * std::abs(exact[j])) << j;
  for (double factor : {1e-9, 1e-4, 1e3, 1e8}) {
    SCOPED_TRACE(factor);
    Sample scaled = sample;
    for (Point& p : scaled) p.w *= factor;
    const Optimum o = fit_growth(scaled, start);
    EXPECT_TRUE(o.converged);
    // To 1e-9: the stopping rule is scale-free.
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(o.params(j), ref.params(j), 1e-9 * std::abs(ref.params(j))) << j;
    EXPECT_NEAR(o.ssq / factor, ref.ssq, 1e-12 * ref.ssq);
  }
}

TEST(FitAnalysisLimits, ThreeAgesLeaveTheRunsTestNotApplicable) {
  // Three parameters through three age means: the mean residuals are
  // rounding noise.
  Workspace s;
  testing::fill_state(s, {1, 1, 1, 2, 2, 2, 4, 4, 4}, {18, 21, 20.5, 33, 36.1, 34, 50, 49.2, 52.3});
  const AnalysisResult r = analyse(s, no_bootstrap());
  EXPECT_FALSE(r.runs.z.has_value());
  EXPECT_FALSE(r.runs.p.has_value());
  EXPECT_TRUE(contains(r.runs.reading, "No aplicable")) << r.runs.reading;
}

TEST(RunsTest, ResidualsAtRoundingLevelCountAsZero) {
  const double eps = std::numeric_limits<double>::epsilon();
  // Two signs only at the rounding level of a fitted 50: not applicable.
  std::vector<AgeResidual> ages = {{1, 1, 3 * eps * 50, 50}, {2, 1, -20 * eps * 50, 50}, {3, 1, 0.3, 60}};
  EXPECT_FALSE(runs_test(ages).z.has_value());
  EXPECT_TRUE(contains(runs_test(ages).reading, "No aplicable"));
  // Real residuals are counted.
  ages.push_back({4, 1, -0.2, 61});
  ages.push_back({5, 1, 0.1, 62});
  const RunsTest r = runs_test(ages);
  EXPECT_EQ(r.positive + r.negative, 3);
  EXPECT_TRUE(r.z.has_value());
}

TEST(FitAnalysisLimits, FewObservationsGiveWhatIsDefined) {
  // N = 4 and 5: everything but AICc (which needs N > 5); N = 3 leaves no
  // degree of freedom for s2.
  for (const std::vector<double>& lengths :
       {std::vector<double>{20, 35, 44, 50}, std::vector<double>{20, 35, 44, 50, 53}}) {
    std::vector<double> ages;
    for (std::size_t i = 0; i < lengths.size(); ++i) ages.push_back(static_cast<double>(i + 1));
    Workspace s;
    testing::fill_state(s, ages, lengths);
    SCOPED_TRACE(lengths.size());
    const AnalysisResult r = analyse(s, no_bootstrap());
    EXPECT_TRUE(r.converged);
    EXPECT_FALSE(r.aicc.has_value());
    EXPECT_TRUE(contains(r.aicc_reason, "N > 5"));
    EXPECT_TRUE(std::isfinite(r.aic));
    EXPECT_GT(r.se(0), 0.0);
    EXPECT_TRUE(r.wald[1].lo.has_value());
    EXPECT_TRUE(contains(summary_text(r), "AICc = no definido"));
  }
  Workspace three;
  testing::fill_state(three, {1, 2, 3}, {20, 35, 44});
  try {
    analyse(three, no_bootstrap());
    ADD_FAILURE() << "N = 3 analysed";
  } catch (const Failure& f) {
    EXPECT_TRUE(contains(f.description(), "al menos 4"));
  }
}

TEST(Bootstrap, ManyFailedResamplesAreToldAndTooManyGiveNoInterval) {
  // Four ages and five fish: a resample that misses an age cannot be fitted
  // (64 of 400 here, 16 %): the interval is given with the warning.
  Sample sample;
  const double ages[] = {1, 2, 3, 4};
  const double lengths[] = {20, 35, 44, 50};
  for (int i = 0; i < 4; ++i) sample.push_back({ages[i], lengths[i], 1.0});
  sample.push_back({2, 36, 1.0});
  const Optimum opt = fit_growth(sample, suggest_start(sample).b);
  const BootstrapResult b = run_bootstrap(sample, opt.params, 400, 3, 0.95, 2);
  ASSERT_GT(b.failed, 20);
  ASSERT_LE(b.failed, 200);
  EXPECT_TRUE(contains(b.warning, std::to_string(b.failed) + " de 400")) << b.warning;
  EXPECT_TRUE(contains(b.warning, "no es fiable"));
  EXPECT_TRUE(b.interval[0].lo.has_value());

  // Over half failing: no interval at all.
  const Resamples all_fail = run_resamples(
      sample, 50, 3, [](const std::vector<GrowthModel::Age>&, double) { return std::optional<Eigen::VectorXd>(); }, 2);
  EXPECT_TRUE(all_fail.no_interval);
  EXPECT_TRUE(contains(all_fail.warning, "50 de 50"));
  // A clean fit gives no warning.
  const Sample perca = make_sample(load("nl_perca.csv"), false);
  const BootstrapResult clean = run_bootstrap(perca, fit_growth(perca, suggest_start(perca).b).params, 100, 1, 0.95, 2);
  EXPECT_EQ(clean.failed, 0);
  EXPECT_TRUE(clean.warning.empty());
}

TEST(FitAnalysisLimits, MissingProfileEndsSayWhy) {
  // Ten means only: L_inf has no upper end within 1000 standard errors.
  const AnalysisResult r = analyse(load("real/croaker2_agg.csv"), no_bootstrap());
  EXPECT_FALSE(r.profile[0].hi.has_value());
  EXPECT_EQ(r.profile[0].hi_reason, kNoLimit);
  EXPECT_TRUE(r.profile[0].lo_reason.empty());
  // With s2 = 0 (a perfect fit) the profile criterion cannot be computed.
  const GrowthModel model(make_sample(load("nl_perca.csv"), false));
  const Interval none = profile_interval(model, r.b, 0.0, 0.0, 1.0, 2.0, 0);
  EXPECT_FALSE(none.lo || none.hi);
  EXPECT_EQ(none.lo_reason, kNotComputable);
  EXPECT_EQ(none.hi_reason, kNotComputable);
}

TEST(FitAnalysisLimits, NoConvergedStartIsNotReportedAsAgreement) {
  AnalysisResult r;
  r.multistart.starts = 38;
  r.multistart.converged = 0;
  r.multistart.same_minimum = true;
  const std::string t = summary_text(r);
  EXPECT_TRUE(contains(t, "ningún arranque llegó a un mínimo"));
  EXPECT_FALSE(contains(t, "todos llegan al mismo mínimo"));
}

TEST(FitAnalysisLimits, NoNonFiniteValueReachesAResult) {
  // Lengths near the top and bottom of the double range: either a finite
  // analysis or a Failure with its reason, never inf or NaN.
  for (double scale : {1e150, 1e154, 1e-150, 1e-300}) {
    SCOPED_TRACE(scale);
    Workspace s = load("nl_perca.csv");
    for (int i = 1; i <= s.n_datos; ++i) s.talla(i).num *= scale;
    try {
      const AnalysisResult r = analyse(s, no_bootstrap());
      EXPECT_NO_THROW(require_finite(r));
    } catch (const Failure& f) {
      EXPECT_FALSE(f.description().empty());
    }
  }
  AnalysisResult bad = analyse(load("nl_perca.csv"), no_bootstrap());
  bad.band.back().pi_hi = std::numeric_limits<double>::infinity();
  EXPECT_THROW(require_finite(bad), Failure);
}

}  // namespace
}  // namespace nalvi::analysis
