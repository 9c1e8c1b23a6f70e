// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/growth_curve.h"

// What the group comparison needs of a growth model: its parameters, its
// curve with the analytic gradient, and starting values from one group's
// data. Every fit of the comparison (joint models, profiles, strata) takes
// any model written against this; von Bertalanffy is the one given here.
namespace nalvi::groups {

inline constexpr int kMaxParameters = 6;

// One group's observations grouped by distinct age, in increasing age: the
// weighted sum of squares splits into the within-age part (fixed) and
// Σ w_a (mean_a − L(t_a))², so a fit costs one curve value per distinct age.
struct AgeTable {
  std::vector<double> t, w, mean;
  double within = 0.0;  // Σ w (l − mean of its age)²
  double n = 0.0;       // total weight
  double max_length = 0.0;
  int distinct() const { return static_cast<int>(t.size()); }
};

// Rows with weight ≤ 0 are left out. Ages need not be sorted.
AgeTable age_table(const std::vector<double>& age, const std::vector<double>& length,
                   const std::vector<double>& weight);

// The table's ages as the models' start values take them.
models::AgeMeans age_means(const AgeTable& d);

class CurveModel {
 public:
  virtual ~CurveModel() = default;
  virtual const char* key() const = 0;  // "vb"
  virtual int parameters() const = 0;
  virtual const char* parameter_key(int j) const = 0;   // "linf", "k", "t0"
  virtual const char* parameter_name(int j) const = 0;  // "L_inf", "K", "t0"
  // L(t) at parameters p; when g is given, dL/dp_j into g[j].
  virtual double curve(double t, const double* p, double* g) const = 0;
  // A parameter that must stay above 0 for the curve to describe growth.
  virtual bool positive(int j) const = 0;
  // The asymptotic length and the growth rate (−1 when the model has none):
  // the reading names which group has the larger of each.
  virtual int asymptote() const = 0;
  virtual int rate() const = 0;
  // φ′ = log10 K + 2 log10 L∞ where the curve is a von Bertalanffy curve,
  // else nothing. The default takes the rate and the asymptote as K and L∞.
  virtual std::optional<double> phi_prime(const double* p) const;
  // Whether the restricted models should also start from every start of the
  // pooled data (curves whose shared fits can leave the groups' basins).
  virtual bool several_basins() const { return false; }
  // Starting values for a group, best guess first.
  virtual std::vector<std::vector<double>> starts(const AgeTable& data) const = 0;
  // S = within + Σ w (mean − L(t))² over the table's ages and, when `jtj` is
  // given, the lower triangle of JᵀWJ (row-major, parameters() × parameters())
  // and JᵀWr added into `jtj` and `jtr`. A model may replace this loop over
  // curve() by one of its own: the fits spend their time here.
  virtual double accumulate(const AgeTable& d, const double* p, double* jtj, double* jtr) const;
};

// L(t) = L∞ (1 − e^(−K (t − t0))).
const CurveModel& von_bertalanffy();

// A growth model of models/ as the comparison's curve: its parameters, its
// starts with each halved and doubled beside them, and any step that leaves
// the model's domain (models::GrowthCurve::invalid) refused.
std::shared_ptr<const CurveModel> adapt(std::shared_ptr<const models::GrowthCurve> curve);

}  // namespace nalvi::groups
