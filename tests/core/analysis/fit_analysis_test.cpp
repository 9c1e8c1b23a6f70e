// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/fit_analysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "support/state_builder.h"

namespace nalvi::analysis {
namespace {

// Each test gets its own Workspace loaded from the test data directory. A load that does not
// return Loaded records a nonfatal failure, and the caller still gets the workspace as it stands.
Workspace load(const std::string& name) {
  Workspace s;
  EXPECT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/" + name), LoadResult::Loaded);
  return s;
}

// The tolerance is relative: the check passes when |actual - expected| <= tolerance * |expected|.
// For example, 39.7050722967 at 1e-8 allows about 4e-7. An expected value of exactly 0 allows no
// difference at all.
void expect_rel(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

// An interval end: a number, or no end at all ("sin límite").
constexpr double kNone = NAN;

// A NaN in the reference table (kNone) means the interval must have no end there. Otherwise the
// end must exist and match to 5e-6 relative. The ASSERT returns only from this helper, so the
// caller's remaining checks still run.
void expect_end(const std::optional<double>& actual, double expected, const char* what) {
  if (std::isnan(expected)) {
    // value_or(0.0) is only for the message: it prints the end that was found when none was
    // expected.
    EXPECT_FALSE(actual.has_value()) << what << " should have no end, got " << actual.value_or(0.0);
  } else {
    ASSERT_TRUE(actual.has_value()) << what;
    expect_rel(*actual, expected, 5e-6, what);  // 6 significant digits
  }
}

// Reference values from tests/core/analysis/reference_values.py: scipy's
// least_squares (method "lm", tolerances 1e-15) polished by Gauss-Newton steps
// in extended precision for the optimum, the analytic
// Jacobian for the standard errors, and each profile end by brentq on the
// profile minimised with least_squares at every value (same 1000-SE reach).
// The croaker2_agg unweighted t0 lower end is the limit K -> 0 of the profile,
// where the curve becomes the line through (t0, 0): its exact value comes
// from that line's least squares (the script's finite fits stop short of it,
// at -16.78453709).
struct Reference {
  const char* file;
  bool weighted;
  // Kept as a double so that s2 can be checked as ssq / (n - 3) without integer arithmetic. It is
  // also compared exactly with r.n.
  double n;
  double b[3];
  double ssq;
  double se[3];
  // Index [j][0] is the lower end and [j][1] the upper end for parameter j (L_inf, K, t0). The
  // same layout holds for profile, where kNone marks a missing end.
  double wald[3][2];
  double profile[3][2];
  double r2c, r2u, aic, aicc, phi, t95;
  // Counts of positive and negative mean residuals and of runs. These are compared exactly, unlike
  // the real-valued fields.
  int runs_pos, runs_neg, runs;
  double z, p;
};

// The same croaker2_agg file appears twice, weighted and unweighted. Its n is 317 in one case and
// 10 in the other, so the weighting changes what is counted as an observation.
const Reference kReferences[] = {
    {"nl_perca.csv",
     false,
     68,
     {39.7050722967002, 0.371539974370309, -0.173808805345126},
     284.866699707705,
     {2.1304266334616, 0.0735565471651598, 0.284716410520721},
     {{35.4503165073295, 43.9598280860709},
      {0.224637405663419, 0.518442543077198},
      {-0.742426741755142, 0.394809131064889}},
     {{36.37433317, 45.88635487}, {0.232477327, 0.5289863701}, {-0.9005303334, 0.2938197156}},
     0.86206019154603,
     0.994796596958225,
     298.386568399869,
     299.02148903479,
     2.76769752908272,
     7.88920589080217,
     3,
     5,
     7,
     1.85374314195997,
     0.0637759163919459},
    {"real/croaker2_agg.csv",
     true,
     317,
     {413.734646981333, 0.25162183238276, -2.02584203710996},
     66566.2851659689,
     {5.90008200684225, 0.0206725321956237, 0.269626680326661},
     {{402.125954210256, 425.343339752409},
      {0.210947639247668, 0.292296025517852},
      {-2.55634539132904, -1.49533868289087}},
     {{402.1094619, 430.1946601}, {0.2040783267, 0.3005047018}, {-2.739317556, -1.474050274}},
     0.884641734481003,
     0.998263620776566,
     2602.62242710975,
     2602.75063223795,
     4.63419210292849,
     9.87985090370357,
     6,
     4,
     5,
     -0.561951486949016,
     0.574149072797162},
    // Ten means only: L_inf has no upper end and K no lower end (K reaches 0).
    {"real/croaker2_agg.csv",
     false,
     10,
     {455.743031566621, 0.154250275914057, -3.89220975799739},
     1645.04307112798,
     {59.4913021331257, 0.0793336272474121, 1.88311312357699},
     {{315.068455818451, 596.417607314791},
      {-0.0333439429957853, 0.341844494823899},
      {-8.34506471740329, 0.560645201408515}},
     {{385.6411113, kNone}, {kNone, 0.3704420573}, {-16.784544635585938, -1.232509155}},
     0.940874784401236,
     0.998593410195796,
     87.4081381932852,
     95.4081381932852,
     4.50566602334404,
     15.529034423265,
     6,
     4,
     5,
     -0.561951486949016,
     0.574149072797162},
};

// Bootstrap is off, so only the deterministic parts of the analysis are compared. Each run is
// traced by file and weighting.
TEST(FitAnalysis, MatchesIndependentReferenceValues) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(std::string(ref.file) + (ref.weighted ? " ponderado" : " no ponderado"));
    AnalysisOptions options;
    options.weighted = ref.weighted;
    options.bootstrap = 0;
    const AnalysisResult r = analyse(load(ref.file), options);
    EXPECT_EQ(r.n, ref.n);
    EXPECT_TRUE(r.converged);
    for (int j = 0; j < 3; ++j) expect_rel(r.b(j), ref.b[j], 1e-8, "optimum");
    expect_rel(r.ssq, ref.ssq, 1e-12, "S");
    // s2 is derived from the reference S and three fitted parameters. For nl_perca that is
    // 284.866699707705 / 65 ≈ 4.38256.
    expect_rel(r.s2, ref.ssq / (ref.n - 3), 1e-12, "s2");
    for (int j = 0; j < 3; ++j) {
      const auto k = static_cast<std::size_t>(j);
      expect_rel(r.se(j), ref.se[j], 1e-6, "SE");
      expect_end(r.wald[k].lo, ref.wald[j][0], "Wald lower");
      expect_end(r.wald[k].hi, ref.wald[j][1], "Wald upper");
      expect_end(r.profile[k].lo, ref.profile[j][0], "profile lower");
      expect_end(r.profile[k].hi, ref.profile[j][1], "profile upper");
    }
    expect_rel(r.r2_centred, ref.r2c, 1e-10, "centred R2");
    expect_rel(r.r2_uncentred, ref.r2u, 1e-10, "uncentred R2");
    expect_rel(r.aic, ref.aic, 1e-10, "AIC");
    // These optionals are dereferenced below, so a missing one must stop this case. All three
    // references have N > 5, so AICc is defined for each.
    ASSERT_TRUE(r.aicc && r.phi_prime && r.t95);
    expect_rel(*r.aicc, ref.aicc, 1e-10, "AICc");
    expect_rel(*r.phi_prime, ref.phi, 1e-9, "phi'");
    expect_rel(*r.t95, ref.t95, 1e-7, "t95");
    EXPECT_EQ(r.runs.positive, ref.runs_pos);
    EXPECT_EQ(r.runs.negative, ref.runs_neg);
    EXPECT_EQ(r.runs.runs, ref.runs);
    ASSERT_TRUE(r.runs.z && r.runs.p);
    expect_rel(*r.runs.z, ref.z, 1e-9, "z");
    expect_rel(*r.runs.p, ref.p, 1e-9, "p");
    // The multistart must agree on one minimum from at least 22 starts.
    EXPECT_TRUE(r.multistart.same_minimum);
    EXPECT_GE(r.multistart.starts, 22);
  }
}

// This test checks the curve's bands against the delta method at ages inside and outside the data
// (-1 and 10).
TEST(FitAnalysis, BandsFollowTheDeltaMethod) {
  AnalysisOptions options;
  options.bootstrap = 0;
  const AnalysisResult r = analyse(load("nl_perca.csv"), options);
  ASSERT_EQ(r.band.size(), r.age_residuals.size());
  for (double t : {-1.0, 1.0, 4.5, 10.0}) {
    const BandPoint p = r.band_model.at(t);
    const Vec3 g = vb_gradient(t, r.b);
    // The confidence half-width is t * sqrt(g' C g). Here g is the gradient of the growth curve
    // with respect to the parameters at age t, and C is the fitted covariance.
    const double half_ci = r.t_quantile * std::sqrt(g.dot(r.cov * g));
    EXPECT_NEAR(p.ci_hi - p.l, half_ci, 1e-12 * half_ci);
    EXPECT_NEAR(p.l - p.ci_lo, half_ci, 1e-12 * half_ci);
    const double half_pi = p.pi_hi - p.l;
    // The prediction band adds the residual variance under the root: half_pi^2 = half_ci^2 + t^2
    // s2. This holds only if pi and ci share the same centre l.
    EXPECT_NEAR(half_pi * half_pi - half_ci * half_ci, r.t_quantile * r.t_quantile * r.s2, 1e-9 * r.s2);
  }
}

// Two-column 10-row sample where the Wald intervals are wide enough for a
// small bootstrap to show differences quickly.
TEST(Bootstrap, SameSeedGivesTheSameResultOnAnyNumberOfThreads) {
  // One sample is unweighted and one weighted. Seed 7 is run with 1 and 2 threads, and every
  // estimate must match exactly, not just approximately.
  for (const auto& [file, weighted] : {std::pair{"nl_perca.csv", false}, std::pair{"real/croaker2_agg.csv", true}}) {
    SCOPED_TRACE(file);
    const Sample sample = make_sample(load(file), weighted);
    const Optimum opt = fit_growth(sample, suggest_start(sample).b);
    const BootstrapResult one = run_bootstrap(sample, opt.params, 200, 7, 0.95, 1);
    const BootstrapResult two = run_bootstrap(sample, opt.params, 200, 7, 0.95, 2);
    ASSERT_EQ(one.estimates.size(), two.estimates.size());
    EXPECT_EQ(one.failed, two.failed);
    for (std::size_t i = 0; i < one.estimates.size(); ++i) EXPECT_EQ(one.estimates[i], two.estimates[i]);
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(one.interval[j].lo, two.interval[j].lo);
      EXPECT_EQ(one.interval[j].hi, two.interval[j].hi);
      // The percentile interval contains the optimum.
      EXPECT_LT(*one.interval[j].lo, opt.params(static_cast<Eigen::Index>(j)));
      EXPECT_GT(*one.interval[j].hi, opt.params(static_cast<Eigen::Index>(j)));
    }
    // A different seed must move at least the lower L_inf end, which shows that the seed actually
    // drives the resampling.
    const BootstrapResult other = run_bootstrap(sample, opt.params, 200, 8, 0.95, 2);
    EXPECT_NE(other.interval[0].lo, one.interval[0].lo);
  }
}

TEST(Bootstrap, WeightedResamplesDrawTheFishNotTheRows) {
  // Twelve rows standing for 10^9 fish: the resamples are the fish, so the
  // refits stay close to the optimum (a row-level resample would not).
  std::vector<double> ages, lengths, freqs;
  // The lengths alternate ±1 around a curve with L_inf 100, K 0.3 and t0 -0.5. This keeps S
  // nonzero.
  for (int a = 1; a <= 12; ++a) {
    ages.push_back(a);
    lengths.push_back(100.0 * (1.0 - std::exp(-0.3 * (a + 0.5))) + ((a % 2) ? 1.0 : -1.0));
    freqs.push_back(a <= 4 ? 1.5e8 : 5.0e7);
  }
  Sample sample;
  double total = 0.0;
  for (std::size_t i = 0; i < ages.size(); ++i) {
    sample.push_back({ages[i], lengths[i], freqs[i]});
    total += freqs[i];
  }
  // The total is 4 × 1.5e8 + 8 × 5e7 = 1e9. Every partial sum is an integer below 2^53, so exact
  // equality holds.
  ASSERT_EQ(total, 1e9);
  const Optimum opt = fit_growth(sample, suggest_start(sample).b);
  const BootstrapResult b = run_bootstrap(sample, opt.params, 100, 1, 0.95, 2);
  EXPECT_EQ(b.failed, 0);
  ASSERT_TRUE(b.interval[0].lo && b.interval[0].hi);
  // With 1e9 fish, the percentile width of L_inf must stay below a thousandth of the estimate.
  EXPECT_LT(*b.interval[0].hi - *b.interval[0].lo, 1e-3 * opt.params(0));
}

TEST(Bootstrap, CancelStopsWithoutIntervals) {
  const Sample sample = make_sample(load("nl_perca.csv"), false);
  // The cancel flag is already set before the run starts, so the bootstrap must stop early.
  std::atomic<bool> cancel{true};
  int last_done = -1;
  const BootstrapResult b = run_bootstrap(
      sample, fit_growth(sample, suggest_start(sample).b).params, 1000, 1, 0.95, 2,
      [&](int done, int) { last_done = done; }, &cancel);
  EXPECT_TRUE(b.cancelled);
  EXPECT_LT(b.done, 1000);
  // The progress callback's last report must agree with the count in the result.
  EXPECT_EQ(last_done, b.done);
  EXPECT_FALSE(b.interval[0].lo.has_value());
}

TEST(RunsTest, CountsRunsOfSignsInAgeOrderLeavingZerosOut) {
  // Signs + + 0 - - - + (the zero does not break the run of minuses).
  std::vector<AgeResidual> ages;
  const double means[] = {1.0, 0.5, 0.0, -0.2, -1.0, -0.3, 0.4};
  for (int i = 0; i < 7; ++i) ages.push_back({static_cast<double>(i + 1), 1.0, means[i]});
  // Zeros are dropped, leaving + + - - - +. That gives 3 positives, 3 negatives and 3 runs, since
  // the zero sits inside the run of minuses.
  const RunsTest r = runs_test(ages);
  EXPECT_EQ(r.positive, 3);
  EXPECT_EQ(r.negative, 3);
  EXPECT_EQ(r.runs, 3);
  // mean 2*3*3/6 + 1 = 4, variance 2*9*(18-6)/(36*5) = 1.2
  ASSERT_TRUE(r.z && r.p);
  EXPECT_NEAR(*r.z, -1.0 / std::sqrt(1.2), 1e-14);
  EXPECT_NEAR(*r.p, 0.3613104285261787, 1e-12);  // 2 * Phi(-0.912870929175277)
  // Only ages 1 and 2 remain, both positive. With one sign, no z can be formed.
  ages.resize(2);                                // one sign only
  EXPECT_FALSE(runs_test(ages).z.has_value());
}

// codes and rows are parallel: rows[i] holds the 1-based row numbers flagged by codes[i]. Both
// must follow the order in which check_data reports its problems.
struct CheckCase {
  const char* name;
  std::vector<double> ages, lengths, freqs;
  bool weighted;
  std::vector<std::string> codes;
  std::vector<std::vector<int>> rows;
};

TEST(DataCheck, NamesEachProblemAndItsRows) {
  const std::vector<CheckCase> cases = {
      {"clean consecutive ages from 1", {1, 2, 3, 4, 5}, {20, 35, 45, 52, 56}, {}, false, {}, {}},
      {"two ages only",
       {1, 1, 2, 2, 2},
       {20, 21, 35, 36, 34},
       {},
       false,
       {"pocas_edades", "edades_repetidas"},
       {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}},
      {"repeated ages and a gap",
       {1, 2, 2, 4, 5},
       {20, 35, 36, 52, 56},
       {},
       false,
       {"edades_repetidas", "saltos_edad"},
       {{2, 3}, {4}}},
      {"first age 3", {3, 4, 5, 6}, {40, 48, 53, 56}, {}, false, {"edad_minima"}, {{1}}},
      // As the data window can leave them: not in age order, -0 beside 0.
      {"rows out of order, -0 is age 0",
       {2, 0, 1, -0.0, 2, 3},
       {35, 10, 20, 11, 36, 45},
       {},
       false,
       {"edades_repetidas"},
       {{1, 2, 4, 5}}},
      {"oldest means falling",
       {1, 2, 3, 4, 5, 6},
       {20, 35, 45, 52, 50, 47},
       {},
       false,
       {"talla_decreciente"},
       {{4, 5, 6}}},
      {"odd frequencies, means per age",
       {1, 2, 3, 4},
       {20, 35, 45, 52},
       {3, 2.5, 0.5, 4},
       true,
       {"frecuencias", "medias_por_edad"},
       {{2, 3}, {1, 2, 3, 4}}},
      {"frequencies of 1 are not means per age", {1, 2, 3, 4}, {20, 35, 45, 52}, {1, 1, 1, 1}, true, {}, {}},
  };
  // A case with no frequencies builds the workspace without a frequency column. This is the form
  // the weighted refusal test below relies on.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace s;
    if (c.freqs.empty()) {
      testing::fill_state(s, c.ages, c.lengths);
    } else {
      testing::fill_state(s, c.ages, c.lengths, c.freqs);
    }
    const std::vector<DataCheck> checks = check_data(s, c.weighted);
    // The size check comes first so that the indexing into c.codes and c.rows below stays in
    // range.
    ASSERT_EQ(checks.size(), c.codes.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      EXPECT_EQ(checks[i].code, c.codes[i]);
      EXPECT_EQ(checks[i].rows, c.rows[i]);
      EXPECT_FALSE(checks[i].text.empty());
    }
  }
}

// croaker2_agg weighted is flagged as holding means per age. The summary must then carry the
// warning that the standard errors are too narrow.
TEST(FitAnalysis, MeansPerAgeWarnNextToTheStandardErrors) {
  AnalysisOptions options;
  options.weighted = true;
  options.bootstrap = 0;
  const AnalysisResult r = analyse(load("real/croaker2_agg.csv"), options);
  EXPECT_TRUE(r.means_per_age);
  EXPECT_NE(summary_text(r).find("demasiado estrechos"), std::string::npos);
}

TEST(FitAnalysis, LengthsExactlyOnACurveGiveFiniteResults) {
  // S is (nearly) zero: nothing may come out as inf or NaN.
  std::vector<double> ages, lengths;
  // The lengths lie exactly on L_inf 60, K 0.4, t0 -0.5, so S is close to zero and s2 tiny.
  for (int a = 1; a <= 8; ++a) {
    ages.push_back(a);
    lengths.push_back(60.0 * (1.0 - std::exp(-0.4 * (a + 0.5))));
  }
  Workspace s;
  testing::fill_state(s, ages, lengths);
  AnalysisOptions options;
  // A small bootstrap also runs here, so resampling a perfect fit is exercised too.
  options.bootstrap = 20;
  const AnalysisResult r = analyse(s, options);
  EXPECT_NEAR(r.b(0), 60.0, 1e-9);
  EXPECT_NEAR(r.b(1), 0.4, 1e-11);
  EXPECT_NEAR(r.b(2), -0.5, 1e-10);
  EXPECT_TRUE(r.cov.allFinite() && r.correlation.allFinite() && r.se.allFinite());
  EXPECT_TRUE(std::isfinite(r.aic) && std::isfinite(r.r2_centred));
  for (const Interval& i : r.profile) {
    EXPECT_TRUE(!i.lo || std::isfinite(*i.lo));
    EXPECT_TRUE(!i.hi || std::isfinite(*i.hi));
  }
  for (const BandPoint& p : r.band) EXPECT_TRUE(std::isfinite(p.pi_lo) && std::isfinite(p.pi_hi));
}

TEST(FitAnalysis, RefusesWhatCannotBeAnalysed) {
  Workspace two_ages;
  testing::fill_state(two_ages, {1, 1, 2, 2, 2, 2}, {20, 21, 35, 36, 34, 35});
  // Default options ({}) with only two distinct ages must raise Failure rather than produce a fit.
  EXPECT_THROW(analyse(two_ages, {}), Failure);
  Workspace no_freq;
  testing::fill_state(no_freq, {1, 2, 3, 4, 5, 6}, {20, 35, 45, 52, 56, 58});
  AnalysisOptions weighted;
  weighted.weighted = true;
  // Weighted analysis is refused when the data carry no frequencies.
  EXPECT_THROW(analyse(no_freq, weighted), Failure);
}

}  // namespace
}  // namespace nalvi::analysis

namespace nalvi::analysis {
namespace {

// The starts, the unchanged fit and the profile ends are worked out side by
// side: the analysis must not depend on how many threads do it.
TEST(FitAnalysis, SameResultOnAnyNumberOfThreads) {
  for (const char* name : {"mod_seasonal.csv", "nl_perca.csv", "nl_cabezon_agg.csv"}) {
    const Workspace s = load(name);
    AnalysisOptions options;
    // Files whose names contain "_agg" are analysed weighted, and the others unweighted.
    options.weighted = std::string(name).find("_agg") != std::string::npos;
    options.threads = 1;
    const AnalysisResult one = analyse(s, options);
    // The same options with 4 threads must reproduce every value bit for bit. This includes the
    // profile reasons as well as the ends.
    options.threads = 4;
    const AnalysisResult four = analyse(s, options);
    EXPECT_EQ(one.b, four.b) << name;
    EXPECT_EQ(one.ssq, four.ssq) << name;
    EXPECT_EQ(one.suggestion.b, four.suggestion.b) << name;
    EXPECT_EQ(one.marquardt.b, four.marquardt.b) << name;
    EXPECT_EQ(one.multistart.converged, four.multistart.converged) << name;
    EXPECT_EQ(one.multistart.minima.size(), four.multistart.minima.size()) << name;
    for (std::size_t j = 0; j < 3; ++j) {
      EXPECT_EQ(one.profile[j].lo, four.profile[j].lo) << name << " " << j;
      EXPECT_EQ(one.profile[j].hi, four.profile[j].hi) << name << " " << j;
      EXPECT_EQ(one.profile[j].lo_reason, four.profile[j].lo_reason) << name << " " << j;
      EXPECT_EQ(one.profile[j].hi_reason, four.profile[j].hi_reason) << name << " " << j;
    }
  }
}

}  // namespace
}  // namespace nalvi::analysis
