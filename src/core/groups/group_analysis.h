// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/groups/group_fit.h"
#include "core/groups/group_model.h"

// Do k groups grow alike? The general model gives every group its own
// parameters; each restricted model shares a subset of them among all groups
// (2^p models, from "all separate" to "one curve"), fitted jointly to its
// exact optimum. Likelihood-ratio tests (Kimura 1980), extra-sum-of-squares
// F tests and AICc compare them, under one variance for all groups or one per
// group (Kimura 1990); pairwise tests with Holm's adjustment say which groups
// differ; each group alone gives the per-stratum fit.
namespace nalvi::groups {

// One group's observations: any number of rows, weight 1 each unless counted.
struct GroupData {
  std::string name;
  std::vector<double> age, length, weight;
};

struct GroupsOptions {
  std::shared_ptr<const CurveModel> model;  // empty: von Bertalanffy
  Variance variance = Variance::Common;
  double level = 0.95;   // of the intervals and of the reading
  bool profiles = true;  // profile intervals (the costliest part)
  bool pairwise = true;  // pairwise tests when k > 2
  // Independent fits (starts, the models of one level, profile ends, pairs)
  // run side by side on this many threads; 0: on every core where the data
  // are large enough to pay for it. The results do not depend on it.
  int threads = 0;
};

// A likelihood-ratio test of a narrower model ω within a wider model Ω:
// χ² = 2 (ℓ_Ω − ℓ_ω) on df = difference of their numbers of parameters; with
// one variance χ² = N ln(S_ω / S_Ω) and F = ((S_ω − S_Ω) / df) / (S_Ω / (N − p_Ω))
// on (df, N − p_Ω). With one variance per group there is no F.
struct LrTest {
  int df = 0;
  double chi2 = 0.0;
  double p_chi2 = 1.0;
  std::optional<double> f, p_f;
};

// One model of the family. Parameter sets are indexed by the full group list;
// a group left out of the tests has empty ones.
struct SharedModel {
  unsigned shared = 0;         // bit j: parameter j is one number for all groups
  std::vector<Params> params;  // per group
  std::vector<Params> se;      // one variance: Cov = s² (JᵀJ)⁻¹, s² = S / (N − p);
                               // per group: Cov = (Σ JᵀJ N_g / S_g)⁻¹; empty when singular
  std::vector<double> ssq;     // per group
  double total = 0.0;          // Σ S_g
  double loglik = 0.0;         // normal log-likelihood at the ML variance(s)
  int curve_parameters = 0;    // free curve parameters
  int n_parameters = 0;        // curve parameters and variances
  std::optional<double> aicc;  // needs N > n_parameters + 1
  double weight = 0.0;         // Akaike weight among the models with an AICc
  bool converged = false;
  std::optional<LrTest> against_general;  // empty for the general model
};

struct NestedTest {
  unsigned wider = 0;     // shared set of the wider model (fewer shared)
  unsigned narrower = 0;  // shared set of the narrower model (a superset)
  LrTest test;
};

// One group's estimates: the general model's parameters with standard errors,
// Wald and profile intervals at the level, from a variance s² on df degrees
// of freedom.
struct GroupEstimate {
  bool determined = false;
  std::string problem;  // why not, in Spanish
  Params b, se;
  std::vector<Interval> wald, profile;
  std::vector<std::vector<double>> correlation;
  double ssq = 0.0;
  double s2 = 0.0;
  double df = 0.0;
  bool converged = false;
};

// A group fitted alone: its estimates with its own variance S_g / (N_g − p)
// (undetermined: `fit.problem` says why, and s, AICc and φ′ are empty),
// and the measures of the fit analysis (AIC = N ln 2π + N ln(S/N) + N + 2(p+1),
// AICc = AIC + 2(p+1)(p+2) / (N − p − 2), φ′ = log10 K + 2 log10 L∞).
struct Stratum {
  std::string name;
  double n = 0.0;
  GroupEstimate fit;
  std::optional<double> s, aicc, phi_prime;
};

// Group a against group b for one parameter: the general model against the
// one with that parameter shared by the two (likelihood ratio, 1 df), p
// adjusted by Holm's method within the parameter's comparisons.
struct PairTest {
  int a = 0, b = 0;
  int parameter = 0;
  double chi2 = 0.0;
  double p = 1.0;
  double p_holm = 1.0;
};

struct GroupAnalysis {
  std::string model;  // key, "vb"
  std::shared_ptr<const CurveModel> curve;
  std::vector<std::string> parameter_keys, parameter_names;
  Variance variance = Variance::Common;
  double level = 0.95;
  std::vector<std::string> names;
  std::vector<GroupData> input;  // the observations, as given
  std::vector<double> n;         // total weight per group
  std::vector<AgeTable> data;
  std::vector<int> included;  // groups in the tests
  double n_included = 0.0;
  std::vector<SharedModel> models;    // index = shared set; 0 general, 2^p − 1 one curve
  std::vector<NestedTest> nested;     // every nested pair, the general model's included
  LrTest equal_variances;             // χ² = N ln(S/N) − Σ N_g ln(S_g/N_g), k − 1 df
  std::vector<Stratum> strata;        // each group alone
  std::vector<GroupEstimate> pooled;  // general model, pooled variance S / (N − p k)
  std::vector<PairTest> pairs;        // k > 2
  double age_lo = 0.0, age_hi = 0.0;  // observed ages shared by the groups
  std::vector<double> mean_length;    // mean of each curve over [age_lo, age_hi]
  // Counted rows, one per age, some counting more than once: mean lengths per
  // age with their numbers of fish. The tests then take every fish of an age
  // to have had the mean length, so their p values are far too small.
  std::vector<bool> means_per_age;
  std::string reading;

  // The estimates under the chosen variance (pooled or each group's own).
  const GroupEstimate& estimate(int g) const;
  int all_shared() const { return static_cast<int>(models.size()) - 1; }
};

// The growth model `id` of models/ (models::model_ids()) for comparing these
// groups: von Bertalanffy as the comparison's own, any other adapted, with
// the settings a model needs (L0 of vb-l0-fija) and what it takes from data
// (the reference ages of francis, the fractions of the year the seasonal
// model needs) from all groups' observations together, so that every group
// has the same curve family. Throws Failure (Spanish) for an unknown model or
// one these data cannot be fitted with.
std::shared_ptr<const CurveModel> group_curve(const std::string& id, const models::CurveSettings& settings,
                                              const std::vector<GroupData>& groups);

// The comparison. Throws Failure (Spanish) when fewer than two groups can be
// compared, the level is outside (0, 1), or a model cannot be fitted from
// any start.
GroupAnalysis analyse_groups(const std::vector<GroupData>& groups, const GroupsOptions& options);

// Each group fitted alone (the "Por estrato" table). Never throws for a group
// that cannot be fitted: its estimate says why.
std::vector<Stratum> analyse_strata(const std::vector<GroupData>& groups, const GroupsOptions& options);

// The Spanish name of a model by its shared set ("General", "L_inf común",
// "L_inf y K comunes", "Curva común").
std::string model_name(const CurveModel& model, unsigned shared);

// Holm's step-down adjustment: the i-th smallest of m p values times (m − i + 1),
// made non-decreasing in that order and capped at 1; returned in input order.
std::vector<double> holm(const std::vector<double>& p);

// A p value as shown: three significant digits ("0.0461", "0.442", "1"), or
// "< 0.001" below 0.001.
std::string p_text(double p);

// The plain-Spanish reading of an analysis at its level.
std::string reading_text(const GroupAnalysis& a);

}  // namespace nalvi::groups
