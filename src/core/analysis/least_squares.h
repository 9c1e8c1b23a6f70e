// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "core/analysis/growth_model.h"

// Weighted least squares to full precision: a Levenberg-Marquardt on the
// normal equations with analytic derivatives, generic in the number of
// parameters so joint models (several groups sharing parameters) use the
// same machinery as the three-parameter growth fit.
namespace nalvi::analysis {

// One observation: age, length and how many times it counts (1 unweighted,
// its number of copies weighted).
struct Point {
  double t = 0.0;
  double l = 0.0;
  double w = 1.0;
};
using Sample = std::vector<Point>;

// What a model gives the optimiser at p: S(p) = sum w r^2 and, when asked,
// the normal equations JtWJ and the gradient half JtWr (r = observed - model,
// J = d model / d p).
struct NormalEquations {
  double ssq = 0.0;
  // The part of S that no parameter changes (the within-age sum of squares of
  // grouped data) and the rest, summed on its own: steps are compared and the
  // gradient measured on the rest, which the constant would otherwise drown
  // in rounding. A model without a constant part leaves both as they are.
  double constant = 0.0;
  double movable = -1.0;  // < 0: ssq - constant
  // A bound on the rounding error of `movable` as computed: a residual is a
  // difference of two lengths, so near the minimum S carries noise far above
  // a few ulps of itself. < 0: unknown, taken as a few ulps of S.
  double rounding = -1.0;
  Eigen::MatrixXd jtj;
  Eigen::VectorXd jtr;
};

class LeastSquaresModel {
 public:
  virtual ~LeastSquaresModel() = default;
  virtual int parameters() const = 0;
  // Returns false when S or the equations are not finite at p (overflow,
  // a parameter outside the model's domain).
  virtual bool evaluate(const Eigen::VectorXd& p, NormalEquations& ne, bool with_jacobian) const = 0;
  // True when S comes out bit for bit the same with the equations as without
  // them, and the equations add little to its cost: every trial step is then
  // evaluated with them, instead of S alone and, when the step is taken, once
  // more with the equations.
  virtual bool ssq_same_with_equations() const { return false; }
};

// Closed bounds lower[j] <= p(j) <= upper[j] (empty: none; +-inf: that side
// free).
struct Box {
  std::vector<double> lower;
  std::vector<double> upper;
  bool empty() const { return lower.empty() && upper.empty(); }
};

struct LmOptions {
  int max_iterations = 500;
  double relative_ssq = 1e-12;     // converged: relative change of S below this ...
  double gradient = 1e-10;         // ... and every |cos(angle(r, J_j))| below this
  double stalled_gradient = 1e-6;  // when no step lowers S: a minimum if below this
  std::vector<bool> fixed;         // parameters held at their start value (empty: none)
  // Steps are cut back to the box; a parameter on its bound whose descent
  // points out of the box is held there for the step, and left out of the
  // gradient test: the minimum over the box. The start must lie inside it.
  Box box;
  // A start whose path reaches a point where this is true is given up there
  // (converged = false): the model's limit, where no minimum of its own lies.
  std::function<bool(const Eigen::VectorXd&)> give_up;
};

struct Optimum {
  Eigen::VectorXd params;
  double ssq = 0.0;
  bool converged = false;
  int iterations = 0;
};

// Minimises S from `start`. Never throws for a bad start: an S that cannot be
// evaluated at the start gives converged = false and ssq = +inf (callers
// decide; nothing non-finite reaches a shown result).
Optimum minimize(const LeastSquaresModel& model, const Eigen::VectorXd& start, const LmOptions& options = {});

// The growth curve on a sample, grouped by distinct age: S = within-age sum
// of squares + sum over ages of W_a (mean_a - L(t_a))^2, so the cost of each
// evaluation depends on the number of distinct ages only.
class GrowthModel : public LeastSquaresModel {
 public:
  struct Age {
    double t = 0.0;
    double w = 0.0;     // total weight
    double mean = 0.0;  // weighted mean length
  };

  explicit GrowthModel(const Sample& sample);
  // Already grouped: distinct ages in increasing order with positive weight,
  // `within` their within-age sum of squares.
  GrowthModel(std::vector<Age> ages, double within);

  int parameters() const override { return 3; }
  bool evaluate(const Eigen::VectorXd& p, NormalEquations& ne, bool with_jacobian) const override;
  // Both passes form S from the same exp and the same products, and the
  // exp is most of the cost.
  bool ssq_same_with_equations() const override { return true; }

  const std::vector<Age>& ages() const { return ages_; }
  const std::vector<double>& times() const { return times_; }  // the ages' t, in order
  double within() const { return within_; }
  double total_weight() const { return total_; }

 private:
  void columns();  // fills the three arrays below from ages_

  std::vector<Age> ages_;
  // The ages' t, w and mean, each side by side, as evaluate's loop reads them.
  std::vector<double> times_, weights_, means_;
  double within_ = 0.0;
  double total_ = 0.0;
};

// The three-parameter growth fit.
Optimum fit_growth(const Sample& sample, const Vec3& start, const LmOptions& options = {});
Optimum fit_growth(const GrowthModel& model, const Vec3& start, const LmOptions& options = {});

// The inverse of a symmetric information matrix J'WJ, computed on scaled
// columns (C = D A D with D = diag(A)^-1/2, unit diagonal) so that "singular"
// means singular relative to the parameters' own scales; exactly symmetric.
// Empty when singular at that scale or not finite.
std::optional<Eigen::MatrixXd> scaled_inverse(const Eigen::MatrixXd& a);

// sum w (l - L(t))^2 directly over the sample (row by row).
double growth_ssq(const Sample& sample, const Vec3& b);

// JtWJ of the growth curve at b (analytic Jacobian).
Mat3 growth_information(const Sample& sample, const Vec3& b);

}  // namespace nalvi::analysis
