// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <Eigen/Core>

#include "core/groups/group_model.h"

// Joint least-squares and maximum-likelihood fits of several groups' growth
// curves, some parameters shared by every group: the normal equations of the
// joint vector are each group's own equations added into the rows and columns
// its parameters map to, so one fit of k groups costs k groups' curve values.
namespace nalvi::groups {

using Params = std::vector<double>;  // one group's parameters, the model's order

// One variance for all groups (least squares on the pooled residuals), or one
// per group, each estimated by maximum likelihood (Kimura 1990).
enum class Variance { Common, PerGroup };

// Where each group's parameters sit in the joint vector: bit j of `shared`
// set makes parameter j one entry for all groups.
struct JointLayout {
  JointLayout(int groups, int parameters, unsigned shared);
  std::vector<std::vector<int>> at;  // [group][parameter] -> entry
  int size = 0;
};

struct JointFit {
  std::vector<Params> params;  // per group (equal where shared)
  std::vector<double> ssq;     // each group's S_g = Σ w (l − L(t))²
  double total = 0.0;          // Σ S_g
  // What was minimised: S (common variance) or Σ N_g ln S_g (per group, the
  // concentrated −2 log-likelihood up to a constant).
  double objective = 0.0;
  bool converged = false;
  bool finite = false;  // false: no start could be evaluated
};

class JointProblem {
 public:
  JointProblem(const CurveModel& model, std::vector<const AgeTable*> groups, unsigned shared, Variance variance);

  // Levenberg-Marquardt from `start` (a shared entry starts at the groups'
  // weighted mean of their values). `fixed` (joint entries) holds entries at
  // their start value.
  JointFit fit(const std::vector<Params>& start, const std::vector<bool>& fixed = {}) const;

  // The weighted information matrix Σ λ_g J_gᵀW_gJ_g at the fit, λ_g = 1 with
  // one variance and N_g / S_g with one per group; in joint entries.
  Eigen::MatrixXd information(const JointFit& f) const;

  const JointLayout& layout() const { return layout_; }
  const CurveModel& model() const { return model_; }
  int groups() const { return static_cast<int>(groups_.size()); }

 private:
  struct Eval {
    double f = 0.0;      // the objective
    double scale = 0.0;  // Σ λ_g S_g, for the scale-free gradient test
    std::vector<double> ssq;
    Eigen::MatrixXd h;
    Eigen::VectorXd g;
  };
  bool evaluate(const Eigen::VectorXd& x, Eval& e, bool derivatives) const;
  Eigen::VectorXd joint(const std::vector<Params>& per_group) const;
  std::vector<Params> split(const Eigen::VectorXd& x) const;

  const CurveModel& model_;
  std::vector<const AgeTable*> groups_;
  Variance variance_;
  JointLayout layout_;
  double n_ = 0.0;
};

// The inverse of a symmetric information matrix with its columns scaled to
// unit diagonal first, so that the rank test does not depend on the
// parameters' units; nothing when the scaled matrix is singular (reciprocal
// condition below 1e-13) or not positive definite.
std::optional<Eigen::MatrixXd> scaled_inverse(const Eigen::MatrixXd& info);

struct Interval {
  std::optional<double> lo;  // empty: no end within reach
  std::optional<double> hi;
};

// One end of the profile-likelihood interval of parameter j of one group: the
// value θ below the optimum (`direction` −1) or above it (+1) where
// (S_θ − S) / s² = q², S_θ being the group's S minimised over its other
// parameters with θ fixed (as R's confint for nls). An end not reached within
// 1000 standard errors, or before a positive parameter reaches 0, is empty.
// The two ends do not depend on each other: they can be found side by side.
std::optional<double> profile_end(const CurveModel& model, const AgeTable& data, const Params& optimum, double ssq,
                                  double s2, double se, double quantile, int j, double direction);

}  // namespace nalvi::groups
