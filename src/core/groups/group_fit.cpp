// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/groups/group_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include "core/analysis/fit_analysis.h"

namespace nalvi::groups {
namespace {

constexpr int kMaxIterations = 500;
constexpr double kLambdaStart = 1e-3;
constexpr double kLambdaMax = 1e16;
constexpr double kLambdaMin = 1e-15;
constexpr double kRounding = 8.0 * std::numeric_limits<double>::epsilon();
constexpr double kRelativeChange = 1e-12;  // converged: the objective changes less than this ...
constexpr double kGradient = 1e-10;        // ... and every |cos(r, J_j)| is below this
constexpr double kStalledGradient = 1e-6;  // no step lowers it: a minimum when below this

// Largest |cos| of the angle between the weighted residuals and each free
// column of J: zero exactly at a stationary point, whatever the units.
double gradient_cosine(const Eigen::MatrixXd& h, const Eigen::VectorXd& g, double scale,
                       const std::vector<bool>& fixed) {
  if (scale <= 0.0) return 0.0;
  double worst = 0.0;
  for (Eigen::Index j = 0; j < g.size(); ++j) {
    if (fixed[static_cast<std::size_t>(j)]) continue;
    const double norm = std::sqrt(h(j, j) * scale);
    if (norm > 0.0) worst = std::max(worst, std::abs(g(j)) / norm);
  }
  return worst;
}

}  // namespace

JointLayout::JointLayout(int groups, int parameters, unsigned shared) {
  at.assign(static_cast<std::size_t>(groups), std::vector<int>(static_cast<std::size_t>(parameters)));
  for (int j = 0; j < parameters; ++j) {
    if (shared & (1u << j)) {
      for (auto& g : at) g[static_cast<std::size_t>(j)] = size;
      ++size;
    } else {
      for (auto& g : at) g[static_cast<std::size_t>(j)] = size++;
    }
  }
}

JointProblem::JointProblem(const CurveModel& model, std::vector<const AgeTable*> groups, unsigned shared,
                           Variance variance)
    : model_(model),
      groups_(std::move(groups)),
      variance_(variance),
      layout_(static_cast<int>(groups_.size()), model.parameters(), shared) {
  for (const AgeTable* d : groups_) n_ += d->n;
}

Eigen::VectorXd JointProblem::joint(const std::vector<Params>& per_group) const {
  Eigen::VectorXd x = Eigen::VectorXd::Zero(layout_.size);
  Eigen::VectorXd w = Eigen::VectorXd::Zero(layout_.size);
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    for (int j = 0; j < model_.parameters(); ++j) {
      const int e = layout_.at[g][static_cast<std::size_t>(j)];
      x(e) += groups_[g]->n * per_group[g][static_cast<std::size_t>(j)];
      w(e) += groups_[g]->n;
    }
  }
  return x.cwiseQuotient(w);
}

std::vector<Params> JointProblem::split(const Eigen::VectorXd& x) const {
  std::vector<Params> out(groups_.size(), Params(static_cast<std::size_t>(model_.parameters())));
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    for (int j = 0; j < model_.parameters(); ++j)
      out[g][static_cast<std::size_t>(j)] = x(layout_.at[g][static_cast<std::size_t>(j)]);
  }
  return out;
}

bool JointProblem::evaluate(const Eigen::VectorXd& x, Eval& e, bool derivatives) const {
  const int np = model_.parameters();
  e.ssq.assign(groups_.size(), 0.0);
  e.f = 0.0;
  e.scale = 0.0;
  if (derivatives) {
    e.h.setZero(layout_.size, layout_.size);
    e.g.setZero(layout_.size);
  }
  double p[kMaxParameters];
  double jtj[kMaxParameters * kMaxParameters], jtr[kMaxParameters];
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const AgeTable& d = *groups_[g];
    const std::vector<int>& at = layout_.at[g];
    for (int j = 0; j < np; ++j) p[j] = x(at[static_cast<std::size_t>(j)]);
    std::fill(jtj, jtj + np * np, 0.0);
    std::fill(jtr, jtr + np, 0.0);
    const double s = model_.accumulate(d, p, derivatives ? jtj : nullptr, derivatives ? jtr : nullptr);
    if (!std::isfinite(s)) return false;
    e.ssq[g] = s;
    double lambda = 1.0;
    if (variance_ == Variance::Common) {
      e.f += s;
    } else {
      if (!(s > 0.0)) return false;
      lambda = d.n / s;
      e.f += d.n * std::log(s);
    }
    e.scale += lambda * s;
    if (derivatives) {
      for (int i = 0; i < np; ++i) {
        const int ei = at[static_cast<std::size_t>(i)];
        e.g(ei) += lambda * jtr[i];
        for (int k = 0; k <= i; ++k) {
          const int ek = at[static_cast<std::size_t>(k)];
          const double v = lambda * jtj[i * np + k];
          e.h(ei, ek) += v;
          if (ei != ek) e.h(ek, ei) += v;
        }
      }
    }
  }
  if (!std::isfinite(e.f)) return false;
  return !derivatives || (e.h.allFinite() && e.g.allFinite());
}

JointFit JointProblem::fit(const std::vector<Params>& start, const std::vector<bool>& fixed_in) const {
  std::vector<bool> fixed(static_cast<std::size_t>(layout_.size), false);
  for (std::size_t j = 0; j < fixed_in.size() && j < fixed.size(); ++j) fixed[j] = fixed_in[j];
  std::vector<int> index;
  for (int j = 0; j < layout_.size; ++j) {
    if (!fixed[static_cast<std::size_t>(j)]) index.push_back(j);
  }
  const int nf = static_cast<int>(index.size());

  JointFit out;
  Eigen::VectorXd x = joint(start);
  Eval e, at_q;
  const auto finish = [&](bool converged) {
    out.params = split(x);
    out.ssq = e.ssq;
    out.total = 0.0;
    for (double s : e.ssq) out.total += s;
    out.objective = e.f;
    out.converged = converged;
    out.finite = true;
    return out;
  };
  if (!x.allFinite() || !evaluate(x, e, true)) return out;
  if (nf == 0 || e.scale == 0.0) return finish(true);
  // How much a change of the objective counts: relative to S with one
  // variance; with one per group Σ N_g ln S_g changes by N times the mean
  // relative change of the S_g.
  const auto denominator = [&](const Eval& v) { return variance_ == Variance::Common ? v.f : n_; };
  const auto rounding = [&](const Eval& v) {
    return kRounding * (variance_ == Variance::Common ? v.f : std::abs(v.f) + n_);
  };

  double lambda = kLambdaStart;
  Eigen::MatrixXd a(nf, nf);
  Eigen::VectorXd grad(nf);
  for (int it = 1; it <= kMaxIterations; ++it) {
    for (int r = 0; r < nf; ++r) {
      grad(r) = e.g(index[static_cast<std::size_t>(r)]);
      for (int c = 0; c < nf; ++c)
        a(r, c) = e.h(index[static_cast<std::size_t>(r)], index[static_cast<std::size_t>(c)]);
    }
    bool stepped = false;
    while (lambda <= kLambdaMax) {
      // Marquardt's scaling: each entry damped in proportion to its own
      // curvature, so the step does not depend on the parameters' units.
      Eigen::MatrixXd damped = a;
      for (int r = 0; r < nf; ++r) damped(r, r) += lambda * std::max(a(r, r), 1e-300);
      const Eigen::LDLT<Eigen::MatrixXd> ldlt(damped);
      Eigen::VectorXd delta;
      if (ldlt.info() == Eigen::Success && ldlt.isPositive()) delta = ldlt.solve(grad);
      if (delta.size() == nf && delta.allFinite()) {
        Eigen::VectorXd q = x;
        for (int r = 0; r < nf; ++r) q(index[static_cast<std::size_t>(r)]) += delta(r);
        // Near the minimum the objective stops changing at double precision; a
        // step that changes it by rounding only is still taken when it lowers
        // the gradient, which sees the way to the minimum more sharply.
        // The derivatives come with the trial: most steps are taken, and a
        // second pass over the data for them would cost more than they do.
        const bool evaluated = evaluate(q, at_q, true);
        const bool lower = evaluated && at_q.f < e.f;
        const bool level = evaluated && !lower && at_q.f <= e.f + rounding(e);
        if (lower || level) {
          const double change = lower ? (e.f - at_q.f) / denominator(e) : 0.0;
          if (!lower &&
              gradient_cosine(at_q.h, at_q.g, at_q.scale, fixed) >= gradient_cosine(e.h, e.g, e.scale, fixed)) {
            lambda *= 10.0;
            continue;
          }
          x = q;
          std::swap(e, at_q);
          lambda = std::max(lambda / 10.0, kLambdaMin);
          stepped = true;
          if (e.scale == 0.0 || (change < kRelativeChange && gradient_cosine(e.h, e.g, e.scale, fixed) < kGradient)) {
            return finish(true);
          }
          break;
        }
      }
      lambda *= 10.0;
    }
    if (!stepped) return finish(gradient_cosine(e.h, e.g, e.scale, fixed) < kStalledGradient);
  }
  // Out of iterations while still creeping down a flat valley (a curve with
  // a shape parameter, as Richards' b): a minimum by the same rule.
  return finish(gradient_cosine(e.h, e.g, e.scale, fixed) < kStalledGradient);
}

Eigen::MatrixXd JointProblem::information(const JointFit& f) const {
  Eval e;
  Eigen::VectorXd x = joint(f.params);
  if (!evaluate(x, e, true)) return Eigen::MatrixXd::Constant(layout_.size, layout_.size, std::nan(""));
  return e.h;
}

std::optional<Eigen::MatrixXd> scaled_inverse(const Eigen::MatrixXd& info) {
  const Eigen::Index n = info.rows();
  if (n == 0 || !info.allFinite()) return std::nullopt;
  Eigen::VectorXd d(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    if (!(info(i, i) > 0.0)) return std::nullopt;
    d(i) = 1.0 / std::sqrt(info(i, i));
  }
  const Eigen::MatrixXd c = d.asDiagonal() * info * d.asDiagonal();
  const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(c);
  if (eig.info() != Eigen::Success) return std::nullopt;
  const double lo = eig.eigenvalues().minCoeff(), hi = eig.eigenvalues().maxCoeff();
  if (!(lo > 1e-13 * hi)) return std::nullopt;
  const Eigen::MatrixXd inv =
      eig.eigenvectors() * eig.eigenvalues().cwiseInverse().asDiagonal() * eig.eigenvectors().transpose();
  Eigen::MatrixXd out = d.asDiagonal() * inv * d.asDiagonal();
  out = (0.5 * (out + out.transpose())).eval();  // exactly symmetric
  if (!out.allFinite()) return std::nullopt;
  return out;
}

namespace {

constexpr double kWidestReach = 1000.0;  // standard errors
constexpr int kRootBits = 26;            // beyond the 6 significant digits shown
constexpr double kGuessMargin = 0.02;    // of the reach

// (S_θ − S) / s² − q² along one parameter, the others minimised from the last
// point reached, so the path stays on the valley floor.
class Profile {
 public:
  Profile(const CurveModel& model, const AgeTable& data, const Params& b, double ssq, double s2, double quantile, int j)
      : model_(model),
        problem_(model, {&data}, 0u, Variance::Common),
        ssq_(ssq),
        s2_(s2),
        target_(quantile * quantile),
        j_(j),
        before_(b),
        last_(b) {
    fixed_.assign(b.size(), false);
    fixed_[static_cast<std::size_t>(j)] = true;
  }
  std::optional<double> operator()(double v) {
    JointFit f = problem_.fit({along(v)}, fixed_);
    if (!f.finite) {
      Params start = last_;
      start[static_cast<std::size_t>(j_)] = v;
      f = problem_.fit({start}, fixed_);
    }
    if (!f.finite) return std::nullopt;
    before_ = std::move(last_);
    last_ = f.params[0];
    return (f.total - ssq_) / s2_ - target_;
  }

 private:
  // The start at v: the others carried along the chord through the last two
  // points of the path when v is no farther than they are apart (the root
  // search's probes), which saves the fit about one pass over the data; the
  // last point otherwise, or where the chord leaves the curve's range.
  Params along(double v) const {
    const auto uj = static_cast<std::size_t>(j_);
    Params start = last_;
    start[uj] = v;
    const double span = last_[uj] - before_[uj];
    if (span == 0.0) return start;
    const double t = (v - last_[uj]) / span;
    if (!(std::abs(t) <= 1.0)) return start;
    Params moved = start;
    for (std::size_t i = 0; i < moved.size(); ++i) {
      if (i == uj) continue;
      moved[i] = last_[i] + t * (last_[i] - before_[i]);
      if (!std::isfinite(moved[i]) || (model_.positive(static_cast<int>(i)) && !(moved[i] > 0.0))) return start;
    }
    return moved;
  }

  const CurveModel& model_;
  JointProblem problem_;
  double ssq_, s2_, target_;
  int j_;
  Params before_, last_;
  std::vector<bool> fixed_;
};

// One end. The profile is near its quadratic approximation, which crosses
// the threshold at q standard errors: the first probe goes there, then
// steps inward by 0.8 or outward by 1.25 (doubling after a few steps) until
// the threshold is bracketed, and TOMS 748 finds the crossing in the bracket.
std::optional<double> find_end(Profile& f, double centre, double se, bool positive, double direction, double quantile) {
  struct Probe {
    double v;
    std::optional<double> f;
    bool last;
  };
  const auto probe = [&](double reach) {
    Probe p{centre + direction * reach * se, std::nullopt, reach >= kWidestReach};
    if (positive && p.v <= 0.0) {
      p.v = centre * 1e-6;  // the last value before the parameter reaches 0
      p.last = true;
    }
    p.f = f(p.v);
    return p;
  };
  double reach = std::min(std::max(quantile, 0.25), kWidestReach);
  Probe first = probe(reach);
  if (!first.f) return std::nullopt;
  double inside = centre, outside = first.v;
  // The first step goes a little past the crossing of the parabola through
  // the optimum (−q²) and the first probe, where the profile nearly always
  // crosses too: a narrow bracket saves the root search a probe or two.
  const double rise = *first.f + quantile * quantile;
  const double guess = rise > 0.0 ? reach * std::sqrt(quantile * quantile / rise) : reach;
  if (*first.f >= 0.0) {
    // At the optimum itself the profile is −q² < 0, so this ends.
    for (int i = 0; i < 60; ++i) {
      reach = i == 0 && guess < reach ? guess * (1.0 - kGuessMargin) : reach * 0.8;
      const Probe p = probe(reach);
      if (!p.f) return std::nullopt;
      if (*p.f < 0.0) {
        inside = p.v;
        break;
      }
      outside = p.v;
    }
  } else {
    inside = first.v;
    if (first.last) return std::nullopt;
    for (int i = 0;; ++i) {
      reach =
          std::min(i == 0 && guess > reach ? guess * (1.0 + kGuessMargin) : reach * (i < 4 ? 1.25 : 2.0), kWidestReach);
      const Probe p = probe(reach);
      if (!p.f) return std::nullopt;
      if (*p.f >= 0.0) {
        outside = p.v;
        break;
      }
      inside = p.v;
      if (p.last) return std::nullopt;
    }
  }
  return analysis::root_in_bracket([&f](double x) { return f(x); }, inside, outside, kRootBits);
}

}  // namespace

std::optional<double> profile_end(const CurveModel& model, const AgeTable& data, const Params& optimum, double ssq,
                                  double s2, double se, double quantile, int j, double direction) {
  if (!(se > 0.0) || !std::isfinite(se) || !(s2 > 0.0)) return std::nullopt;
  Profile f(model, data, optimum, ssq, s2, quantile, j);
  return find_end(f, optimum[static_cast<std::size_t>(j)], se, model.positive(j), direction, quantile);
}

}  // namespace nalvi::groups
