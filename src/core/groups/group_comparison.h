#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/analysis/least_squares.h"
#include "core/data/state.h"

// Do two groups grow alike? The general model gives each group its own
// L_inf, K and t0; each restricted model shares one of them (or all three)
// and is fitted jointly on both groups. The likelihood-ratio and the
// extra-sum-of-squares tests then say whether sharing costs more than chance
// would explain (Kimura 1980; Ritz & Streibig, Nonlinear Regression with R,
// ch. 7).
namespace nalvi::groups {

using analysis::Vec3;

// The restricted models, in the order they are reported.
enum Hypothesis { kCommonLinf = 0, kCommonK = 1, kCommonT0 = 2, kAllCommon = 3 };
inline constexpr int kHypotheses = 4;

// Short key of each hypothesis ("linf", "k", "t0", "todos") and its Spanish
// name ("L_inf común", ...).
const char* hypothesis_key(int h);
const char* hypothesis_name(int h);

// One fitted model: each group's (L_inf, K, t0) (equal where shared) with
// standard errors from Cov = s² (JᵀWJ)⁻¹, s² = S / (N − p), p being the
// model's own number of free parameters.
struct ModelFit {
  Vec3 a = Vec3::Zero();
  Vec3 b = Vec3::Zero();
  Vec3 se_a = Vec3::Zero();
  Vec3 se_b = Vec3::Zero();
  double ssq = 0.0;  // S = S_A + S_B
  int parameters = 0;
  bool converged = false;
};

// A restricted model ω against the general model Ω, with N = N_A + N_B:
// χ² = N ln(S_ω / S_Ω) on q degrees of freedom (likelihood ratio, normal
// errors with one variance), F = ((S_ω − S_Ω) / q) / (S_Ω / (N − 6)) on
// (q, N − 6) (extra sum of squares). p-values are upper tails.
struct HypothesisTest {
  ModelFit fit;
  int q = 0;
  double chi2 = 0.0;
  double p_chi2 = 1.0;
  double f = 0.0;
  double p_f = 1.0;
};

struct CompareOptions {
  std::array<std::string, 2> names;  // group names as the reading uses them
  bool weighted = false;             // weights = frequencies (both groups need them)
  double level = 0.95;               // confidence level of the reading
};

struct GroupComparison {
  std::array<std::string, 2> names;
  bool weighted = false;
  double level = 0.95;
  std::array<double, 2> n{};  // observations (total frequency when weighted)
  std::array<analysis::Sample, 2> samples;
  ModelFit general;
  std::array<HypothesisTest, kHypotheses> tests;
  // Weighted groups that look like mean lengths per age (one row per age,
  // counts above 1): the tests then take every fish of an age to have had the
  // mean length, so their p-values are far too small; the reading says so.
  std::array<bool, 2> means_per_age{};
  std::string reading;  // plain Spanish, at the level, from the F tests
};

// The confidence level as a typed number: blanks around it ignored, a decimal
// comma or point, an exponent allowed. Anything else, and a level outside
// (0, 1), is a Failure quoting the text.
double read_level(const std::string& text);

// The comparison of two groups given as samples. Throws Failure (Spanish)
// when the groups cannot be compared: a group with fewer than 3 distinct ages,
// N − 6 not positive, a level outside (0, 1), a model that no start can fit,
// or parameters the data do not determine.
GroupComparison compare_samples(const analysis::Sample& a, const analysis::Sample& b, const CompareOptions& options);

// The same from two loaded data files. Weighted needs frequencies in both.
GroupComparison compare_groups(const Workspace& a, const Workspace& b, const CompareOptions& options);

// The plain-Spanish reading of a comparison at its level.
std::string reading_text(const GroupComparison& c);

// The results as a table, header first: one row per model and group with the
// estimates, their standard errors and, on the model's first row, S, q, χ²,
// its p, F and its p. Numbers with `significant` digits, or in full
// precision (the shortest text that reads back exactly) when it is 0.
std::vector<std::vector<std::string>> result_table(const GroupComparison& c, int significant);

// A table as delimited text: cells holding the separator, a quote or a line
// break are quoted (quotes doubled); lines end with CR LF.
std::string delimited_text(const std::vector<std::vector<std::string>>& rows, char separator);

}  // namespace nalvi::groups
