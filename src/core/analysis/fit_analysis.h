// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/least_squares.h"
#include "core/analysis/start_values.h"
#include "core/data/state.h"

// The fit analysis of the loaded data: data checks, suggested start, the
// exact least-squares optimum, multi-start check, standard errors, Wald,
// profile and bootstrap intervals, fit measures, residual diagnostics and
// the confidence and prediction bands. Everything is plain numbers and texts
// so that windows, nalvi-cli and tests read the same result.
namespace nalvi::analysis {

struct AnalysisOptions {
  bool weighted = false;
  std::optional<Vec3> start;  // the user's initial values (default 500, 1, 0.1)
  double level = 0.95;
  int bootstrap = 1000;  // resamples; 0 = none
  std::uint64_t seed = 1;
  int threads = 0;                // 0 = every core
  bool compare_marquardt = true;  // run the unchanged Marquardt fit from `start` too
};

// One finding of the data check: a code ("pocas_edades", "edades_repetidas",
// "saltos_edad", "edad_minima", "talla_decreciente", "frecuencias",
// "medias_por_edad"), its Spanish text and the 1-based rows concerned.
struct DataCheck {
  std::string code;
  std::string text;
  std::vector<int> rows;
};

// The unchanged Marquardt fit from the user's start, or its failure.
struct MarquardtSummary {
  bool ran = false;  // false when the options left it out
  bool ok = false;
  std::string message;  // failure text when !ok
  Vec3 b = Vec3::Zero();
  double ssq = 0.0;
  bool converged = false;                   // "si" / "interrumpido"
  Vec3 relative_difference = Vec3::Zero();  // (b - optimum) / |optimum|
  double ssq_excess = 0.0;                  // (ssq - S) / S
};

struct Interval {
  std::optional<double> lo;  // empty: no end, for the reason below
  std::optional<double> hi;
  // Why an end is empty: "sin límite" (the criterion is not reached within
  // the range searched) or "no calculable" (precision lost, or the fit
  // failed on the way); empty when the end exists.
  std::string lo_reason;
  std::string hi_reason;
};

inline constexpr const char* kNoLimit = "sin límite";
inline constexpr const char* kNotComputable = "no calculable";

struct Minimum {
  Vec3 b = Vec3::Zero();
  double ssq = 0.0;
  int count = 0;
};

struct MultiStart {
  int starts = 0;
  int converged = 0;
  bool same_minimum = true;     // every converged start reached S (relative 1e-8)
  std::vector<Minimum> minima;  // lowest S first
};

struct BootstrapResult {
  int resamples = 0;  // asked for
  int done = 0;       // run (fewer when cancelled)
  std::uint64_t seed = 1;
  int failed = 0;  // did not converge; left out
  bool cancelled = false;
  // Above 5 % failed resamples: the interval is not reliable (the text says
  // so with the count); above 50 %: no interval at all.
  std::string warning;
  std::vector<Vec3> estimates;       // converged refits, in resample order
  std::array<Interval, 3> interval;  // percentile intervals at the level
};

struct RunsTest {
  int positive = 0;
  int negative = 0;
  int runs = 0;
  std::optional<double> z;  // empty when both signs are not present
  std::optional<double> p;  // two-sided, normal approximation
  std::string reading;
};

struct AgeResidual {
  double age = 0.0;
  double n = 0.0;       // weight of the age
  double mean = 0.0;    // weighted mean residual
  double fitted = 0.0;  // the curve at the age: the scale of rounding noise
};

struct BandPoint {
  double t = 0.0;
  double l = 0.0;
  double ci_lo = 0.0, ci_hi = 0.0;  // confidence band of the mean curve
  double pi_lo = 0.0, pi_hi = 0.0;  // prediction band of one fish
};

// The delta-method bands at any age: L(t) +- q sqrt(g' Cov g) and
// L(t) +- q sqrt(g' Cov g + s2), g = dL/db, q = t(N - 3, 1 - alpha/2).
struct BandModel {
  Vec3 b = Vec3::Zero();
  Mat3 cov = Mat3::Zero();
  double s2 = 0.0;
  double quantile = 0.0;
  BandPoint at(double t) const;
};

struct AnalysisResult {
  std::string mode;  // "no ponderado" / "ponderado"
  double n = 0.0;    // observations, or total weight when weighted
  int rows = 0;      // loaded rows
  double level = 0.95;

  std::vector<DataCheck> checks;
  bool means_per_age = false;  // the standard errors are too small (see checks)
  Suggestion suggestion;
  MarquardtSummary marquardt;

  Vec3 b = Vec3::Zero();  // the optimum
  double ssq = 0.0;
  double s2 = 0.0;
  bool converged = false;
  int iterations = 0;

  Vec3 se = Vec3::Zero();
  Mat3 cov = Mat3::Zero();
  Mat3 correlation = Mat3::Zero();
  std::vector<std::string> correlation_flags;  // one text per |r| > 0.9
  double t_quantile = 0.0;                     // t(N - 3, 1 - alpha/2)
  std::array<Interval, 3> wald;
  std::array<Interval, 3> profile;
  std::optional<BootstrapResult> bootstrap;
  MultiStart multistart;

  double r2_centred = 0.0;
  double r2_uncentred = 0.0;  // as the non-linear window's R-squared
  std::string r2_note;
  double s = 0.0;
  double aic = 0.0;                 // undefined (left 0) when S = 0
  std::optional<double> aicc;       // needs N > 5
  std::string aicc_reason;          // why AICc is not defined (empty when it is)
  std::optional<double> phi_prime;  // needs K, L_inf > 0
  std::optional<double> t95;        // needs K > 0

  RunsTest runs;
  std::vector<AgeResidual> age_residuals;
  // Every loaded row's residual is finite. The residuals themselves are not
  // kept: each counted row's is its sample point's length minus the curve,
  // and a million rows would hold 40 bytes more each.
  bool residuals_finite = true;
  std::vector<BandPoint> band;  // at every distinct age
  BandModel band_model;
  Sample sample;  // what was analysed
  double min_age = 0.0, max_age = 0.0, max_length = 0.0;
};

// The sample of the loaded rows: unweighted every row counts once; weighted
// each row counts its number of copies (whole j with 1 <= j <= frequency, as
// the weighted fit counts them). Rows counting 0 are left out.
Sample make_sample(const Workspace& s, bool weighted);

// The data check alone (item texts in Spanish naming the rows).
std::vector<DataCheck> check_data(const Workspace& s, bool weighted);

// The whole analysis, the bootstrap included when options.bootstrap > 0.
// Throws Failure (Spanish text) when the data cannot be analysed.
AnalysisResult analyse(const Workspace& s, const AnalysisOptions& options);

// Throws Failure naming the first quantity of r that is not finite, so that
// no inf or NaN is ever shown as a result.
void require_finite(const AnalysisResult& r);

// Progress: called on the calling thread with (done, total), at most every
// few tens of milliseconds and once at the end.
using Progress = std::function<void(int done, int total)>;

// B resamples of whole observations (weighted: counts per row drawn from a
// multinomial over the N fish, never expanding rows), each refitted from
// `optimum`; percentile intervals at `level`. Resample i draws from a
// generator seeded by (seed, i) alone, so the result does not depend on
// `threads` (0 = every core). Setting `cancel` stops it early (cancelled =
// true, intervals empty).
BootstrapResult run_bootstrap(const Sample& sample, const Vec3& optimum, int resamples, std::uint64_t seed,
                              double level, int threads = 0, const Progress& progress = {},
                              const std::atomic<bool>* cancel = nullptr);

// The resampling engine under run_bootstrap, for any model: resample i
// draws whole observations (as run_bootstrap) from a generator seeded by
// (seed, i) and `refit` fits the resample, given grouped by distinct age
// (weighted means and within-age sum of squares of the sample's lengths);
// an empty result is a failed refit. Estimates are in resample order.
using Refit = std::function<std::optional<Eigen::VectorXd>(const std::vector<GrowthModel::Age>& ages, double within)>;
struct Resamples {
  int resamples = 0;
  int done = 0;
  int failed = 0;
  bool cancelled = false;
  bool no_interval = false;  // more than 50 % failed
  std::string warning;       // more than 5 % failed: the count and why it matters
  std::vector<Eigen::VectorXd> estimates;
};
Resamples run_resamples(const Sample& sample, int resamples, std::uint64_t seed, const Refit& refit, int threads = 0,
                        const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// Percentile interval (R's quantile type 7) at `level` of the finite values.
Interval percentile_interval(std::vector<double> values, double level);

// Profile-likelihood interval of parameter j (0 L_inf, 1 K, 2 t0) around the
// optimum b with S = ssq and s2; ends to 6 significant digits; an end not
// reached within 1000 standard errors, or before L_inf or K reaches 0, is
// empty with reason "sin límite"; one that cannot be computed (s2 = 0, a
// refit that fails, a profile that is not monotone) is empty with reason
// "no calculable".
Interval profile_interval(const GrowthModel& model, const Vec3& b, double ssq, double s2, double se, double quantile,
                          int j);

// The same for parameter j of any least-squares model at its optimum b;
// `positive`: the parameter must stay above 0 (the search stops just before).
// With a box, every re-minimised fit stays in it, and the search for an end
// stops at parameter j's bound (the bound itself is a value searched): an end
// not reached by then is empty with reason "sin límite".
Interval profile_interval(const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2, double se,
                          double quantile, int j, bool positive, const Box& box = {});

// Every parameter's profile interval, as profile_interval gives each, with
// the ends searched side by side on `threads` threads (0: every core);
// `positive[j]`: parameter j must stay above 0.
std::vector<Interval> profile_intervals(const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2,
                                        const Eigen::VectorXd& se, double quantile, const std::vector<bool>& positive,
                                        const Box& box = {}, int threads = 0);

// The search for one end of a profile interval, for any profile: f(v) is
// below 0 inside the interval and at or above 0 beyond it, or nothing where
// it cannot be computed. From `centre` it steps by doubling multiples of `se`
// in `direction` (-1 or 1) up to 1000 of them (with `positive`, stopping just
// before 0; with an `edge`, a closed bound in `direction`, at it), then
// solves on the bracket with TOMS 748 to `root_bits` bits.
using ProfileFunction = std::function<std::optional<double>(double)>;
struct ProfileEnd {
  std::optional<double> value;
  const char* reason = nullptr;  // kNoLimit or kNotComputable when there is no value
};
ProfileEnd profile_end(const ProfileFunction& f, double centre, double se, bool positive, double direction,
                       int root_bits, std::optional<double> edge = std::nullopt);
// The root of f on the bracket [a, b] (f below 0 at one end, at or above 0
// at the other; nothing from f counts as above); nothing when not found.
std::optional<double> root_in_bracket(const ProfileFunction& f, double a, double b, int root_bits);

// Wald-Wolfowitz runs test on the signs of the mean residuals, in the given
// (age) order, zeros left out; normal approximation, two-sided p. A mean
// residual within a few ulps of its fitted value (|r| <= 64 eps |fitted|) is
// rounding noise and counts as zero; with fewer than two non-zero signs the
// test is "no aplicable".
RunsTest runs_test(const std::vector<AgeResidual>& ages);

// The summary text of the result, in Spanish.
std::string summary_text(const AnalysisResult& r);

}  // namespace nalvi::analysis
