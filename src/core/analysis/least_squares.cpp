// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/least_squares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include <Eigen/Cholesky>
#include <Eigen/LU>

#include "core/analysis/age_order_sums.h"
#include "core/analysis/exponentials.h"

namespace nalvi::analysis {
namespace {

constexpr double kLambdaStart = 1e-3;
constexpr double kLambdaMax = 1e16;
constexpr double kLambdaMin = 1e-15;
constexpr double kRounding = 8.0 * std::numeric_limits<double>::epsilon();

bool finite(const NormalEquations& ne, bool with_jacobian) {
  if (!std::isfinite(ne.ssq)) return false;
  return !with_jacobian || (ne.jtj.allFinite() && ne.jtr.allFinite());
}

bool evaluate(const LeastSquaresModel& model, const Eigen::VectorXd& p, NormalEquations& ne, bool jac) {
  return model.evaluate(p, ne, jac) && finite(ne, jac);
}

// Largest |cos| of the angle between the weighted residual vector and each
// free column of J: zero exactly at a stationary point, independent of scale
// (every weight times c leaves it unchanged). Only the residuals the
// parameters can move count: with grouped data the within-age part of S would
// make any gradient look small. A remainder at rounding level is a fit
// through every point.
double movable(const NormalEquations& ne) { return ne.movable >= 0.0 ? ne.movable : ne.ssq - ne.constant; }

double noise(const NormalEquations& ne) { return std::max(ne.rounding, 0.0); }

double gradient_cosine(const NormalEquations& ne, const std::vector<bool>& free) {
  const double moving = movable(ne);
  if (moving <= kRounding * ne.ssq) return 0.0;
  double worst = 0.0;
  for (Eigen::Index j = 0; j < ne.jtr.size(); ++j) {
    if (!free[static_cast<std::size_t>(j)]) continue;
    const double norm = std::sqrt(ne.jtj(j, j) * moving);
    if (norm > 0.0) worst = std::max(worst, std::abs(ne.jtr(j)) / norm);
  }
  return worst;
}

// The free parameters less those held on a bound of the box: on it, with the
// descent direction of S (+J'Wr) pointing out of the box.
std::vector<bool> unheld(const std::vector<bool>& free, const Box& box, const Eigen::VectorXd& p,
                         const Eigen::VectorXd& jtr) {
  std::vector<bool> out = free;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const auto k = static_cast<Eigen::Index>(j);
    if (j < box.lower.size() && p(k) <= box.lower[j] && jtr(k) < 0.0) out[j] = false;
    if (j < box.upper.size() && p(k) >= box.upper[j] && jtr(k) > 0.0) out[j] = false;
  }
  return out;
}

// The gradient test over the parameters that may move at p.
double free_gradient_cosine(const NormalEquations& ne, const std::vector<bool>& free, const Box& box,
                            const Eigen::VectorXd& p) {
  return box.empty() ? gradient_cosine(ne, free) : gradient_cosine(ne, unheld(free, box, p, ne.jtr));
}

std::vector<int> indices(const std::vector<bool>& free) {
  std::vector<int> index;
  for (std::size_t j = 0; j < free.size(); ++j) {
    if (free[j]) index.push_back(static_cast<int>(j));
  }
  return index;
}

// The growth fit's sums over a block of ages, added into sums[]: JtWJ row by
// row (element (i, j) the sum of (w g_i) g_j, as the outer product forms it),
// JtWr, the movable part of S and its rounding bound. Each sum adds its terms
// in age order, with the products vb_length and vb_gradient would give, so
// that results do not move by a bit.
constexpr int kSums = 14;

void add_sums_one_by_one(const double* t, const double* w, const double* mean, const double* e, std::size_t m,
                         double linf, double k, double t0, double* sums) {
  // In locals, so that the sums stay in registers.
  double j00 = sums[0], j01 = sums[1], j02 = sums[2], j10 = sums[3], j11 = sums[4], j12 = sums[5], j20 = sums[6],
         j21 = sums[7], j22 = sums[8], r0 = sums[9], r1 = sums[10], r2 = sums[11], between = sums[12],
         rounding = sums[13];
  for (std::size_t i = 0; i < m; ++i) {
    const double d = t[i] - t0;
    const double fitted = linf * (1.0 - e[i]);
    const double r = mean[i] - fitted;
    between += w[i] * (r * r);
    rounding += w[i] * std::abs(r) * (std::abs(mean[i]) + std::abs(fitted));
    const double g0 = 1.0 - e[i], g1 = linf * d * e[i], g2 = -linf * k * e[i];
    const double w0 = w[i] * g0, w1 = w[i] * g1, w2 = w[i] * g2, wr = w[i] * r;
    j00 += w0 * g0;
    j01 += w0 * g1;
    j02 += w0 * g2;
    j10 += w1 * g0;
    j11 += w1 * g1;
    j12 += w1 * g2;
    j20 += w2 * g0;
    j21 += w2 * g1;
    j22 += w2 * g2;
    r0 += wr * g0;
    r1 += wr * g1;
    r2 += wr * g2;
  }
  const double out[kSums] = {j00, j01, j02, j10, j11, j12, j20, j21, j22, r0, r1, r2, between, rounding};
  std::copy(out, out + kSums, sums);
}

#ifdef NALVI_AGE_ORDER_SUMS
// The products of four ages side by side, with products and additions only
// (no fused ones): each lane rounds as the loop above does.
__attribute__((target("avx2"))) void add_sums_four_ages(const double* t, const double* w, const double* mean,
                                                        const double* e, std::size_t m, double linf, double k,
                                                        double t0, double* sums) {
  __m256d s0 = _mm256_loadu_pd(sums), s1 = _mm256_loadu_pd(sums + 4), s2 = _mm256_loadu_pd(sums + 8);
  __m128d s3 = _mm_loadu_pd(sums + 12);
  const __m256d one = _mm256_set1_pd(1.0), vlinf = _mm256_set1_pd(linf), vt0 = _mm256_set1_pd(t0);
  const __m256d minus_linf_k = _mm256_set1_pd(-linf * k);
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const __m256d vw = _mm256_loadu_pd(w + i), vmean = _mm256_loadu_pd(mean + i), ve = _mm256_loadu_pd(e + i);
    const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(t + i), vt0);
    const __m256d g0 = _mm256_sub_pd(one, ve);
    const __m256d fitted = _mm256_mul_pd(vlinf, g0);
    const __m256d r = _mm256_sub_pd(vmean, fitted);
    const __m256d between = _mm256_mul_pd(vw, _mm256_mul_pd(r, r));
    const __m256d rounding =
        _mm256_mul_pd(_mm256_mul_pd(vw, magnitude(r)), _mm256_add_pd(magnitude(vmean), magnitude(fitted)));
    const __m256d g1 = _mm256_mul_pd(_mm256_mul_pd(vlinf, d), ve);
    const __m256d g2 = _mm256_mul_pd(minus_linf_k, ve);
    const __m256d w0 = _mm256_mul_pd(vw, g0), w1 = _mm256_mul_pd(vw, g1), w2 = _mm256_mul_pd(vw, g2),
                  wr = _mm256_mul_pd(vw, r);
    add_in_age_order(s0, _mm256_mul_pd(w0, g0), _mm256_mul_pd(w0, g1), _mm256_mul_pd(w0, g2), _mm256_mul_pd(w1, g0));
    add_in_age_order(s1, _mm256_mul_pd(w1, g1), _mm256_mul_pd(w1, g2), _mm256_mul_pd(w2, g0), _mm256_mul_pd(w2, g1));
    add_in_age_order(s2, _mm256_mul_pd(w2, g2), _mm256_mul_pd(wr, g0), _mm256_mul_pd(wr, g1), _mm256_mul_pd(wr, g2));
    add_in_age_order(s3, between, rounding);
  }
  _mm256_storeu_pd(sums, s0);
  _mm256_storeu_pd(sums + 4, s1);
  _mm256_storeu_pd(sums + 8, s2);
  _mm_storeu_pd(sums + 12, s3);
  add_sums_one_by_one(t + i, w + i, mean + i, e + i, m - i, linf, k, t0, sums);
}
#endif

void add_sums(const double* t, const double* w, const double* mean, const double* e, std::size_t m, double linf,
              double k, double t0, double* sums) {
#ifdef NALVI_AGE_ORDER_SUMS
  if (analysis::four_lanes()) return add_sums_four_ages(t, w, mean, e, m, linf, k, t0, sums);
#endif
  add_sums_one_by_one(t, w, mean, e, m, linf, k, t0, sums);
}

}  // namespace

Optimum minimize(const LeastSquaresModel& model, const Eigen::VectorXd& start, const LmOptions& options) {
  const int np = model.parameters();
  std::vector<bool> free(static_cast<std::size_t>(np), true);
  for (std::size_t j = 0; j < options.fixed.size() && j < free.size(); ++j) free[j] = !options.fixed[j];
  const Box& box = options.box;
  std::vector<int> index = indices(free);
  int nf = static_cast<int>(index.size());

  Optimum out;
  out.params = start;
  out.ssq = std::numeric_limits<double>::infinity();
  NormalEquations ne;
  if (!evaluate(model, start, ne, true)) return out;
  out.ssq = ne.ssq;
  if (nf == 0 || ne.ssq == 0.0) {
    out.converged = true;
    return out;
  }

  Eigen::VectorXd p = start;
  double lambda = kLambdaStart;
  Eigen::MatrixXd a(nf, nf);
  Eigen::VectorXd g(nf);
  NormalEquations trial;
  for (int it = 1; it <= options.max_iterations; ++it) {
    out.iterations = it;
    if (!box.empty()) {
      index = indices(unheld(free, box, p, ne.jtr));
      nf = static_cast<int>(index.size());
      if (nf == 0) {
        // Every free parameter pressed against its bound: the minimum over the box.
        out.params = p;
        out.ssq = ne.ssq;
        out.converged = true;
        return out;
      }
      a.resize(nf, nf);
      g.resize(nf);
    }
    // Marquardt's scaling: damp each parameter in proportion to its own
    // curvature, so the step does not depend on the parameters' units.
    for (int r = 0; r < nf; ++r) {
      g(r) = ne.jtr(index[static_cast<std::size_t>(r)]);
      for (int c = 0; c < nf; ++c)
        a(r, c) = ne.jtj(index[static_cast<std::size_t>(r)], index[static_cast<std::size_t>(c)]);
    }
    // The system (A + lambda D^2) delta = g is solved on scaled columns,
    // D = sqrt(diag A) as MINPACK does: (C + lambda I) y = D^-1 g with
    // C = D^-1 A D^-1 (unit diagonal), delta = D^-1 y. Unscaled, parameters of
    // very different sizes (L_inf in thousands, K in thousandths, or ages in
    // days) make A look singular when it is not.
    Eigen::VectorXd d(nf);
    for (int r = 0; r < nf; ++r) d(r) = std::sqrt(std::max(a(r, r), 1e-300));
    const Eigen::MatrixXd c = d.cwiseInverse().asDiagonal() * a * d.cwiseInverse().asDiagonal();
    const Eigen::VectorXd gs = g.cwiseQuotient(d);
    bool stepped = false;
    // The first step of an iteration is usually taken: its S comes with the
    // normal equations in one pass over the data. After a refusal S alone is
    // worked out first (the equations are the same either way), unless the
    // model gives them at little more than the cost of S. A step whose
    // equations are not finite is refused either way.
    const bool always_with_equations = model.ssq_same_with_equations();
    bool first = true;
    while (lambda <= kLambdaMax) {
      Eigen::MatrixXd damped = c;
      for (int r = 0; r < nf; ++r) damped(r, r) += lambda;
      const Eigen::LDLT<Eigen::MatrixXd> ldlt(damped);
      Eigen::VectorXd delta;
      if (ldlt.info() == Eigen::Success && ldlt.isPositive()) delta = ldlt.solve(gs).cwiseQuotient(d);
      if (delta.size() == nf && delta.allFinite()) {
        Eigen::VectorXd q = p;
        for (int r = 0; r < nf; ++r) q(index[static_cast<std::size_t>(r)]) += delta(r);
        for (std::size_t j = 0; j < box.lower.size(); ++j) {
          const auto k = static_cast<Eigen::Index>(j);
          q(k) = std::max(q(k), box.lower[j]);
        }
        for (std::size_t j = 0; j < box.upper.size(); ++j) {
          const auto k = static_cast<Eigen::Index>(j);
          q(k) = std::min(q(k), box.upper[j]);
        }
        // Near the minimum S stops changing at double precision; a step whose
        // S differs by rounding only is still taken if it lowers the gradient:
        // the normal equations see the way to the minimum more sharply than S.
        const bool with_equations = first || always_with_equations;
        first = false;
        const bool evaluated = evaluate(model, q, trial, with_equations);
        const double now = movable(ne);
        const double then = evaluated ? movable(trial) : 0.0;
        const bool lower = evaluated && then < now;
        const bool level = evaluated && !lower && then <= now * (1.0 + kRounding) + noise(ne) + noise(trial);
        if (lower || level) {
          const double change = lower ? (now - then) / now : 0.0;
          if (!with_equations && !evaluate(model, q, trial, true)) {
            lambda *= 10.0;
            continue;
          }
          if (!lower && free_gradient_cosine(trial, free, box, q) >= free_gradient_cosine(ne, free, box, p)) {
            lambda *= 10.0;
            continue;
          }
          p = q;
          std::swap(ne, trial);
          lambda = std::max(lambda / 10.0, kLambdaMin);
          stepped = true;
          if (ne.ssq == 0.0 ||
              (change < options.relative_ssq && free_gradient_cosine(ne, free, box, p) < options.gradient)) {
            out.params = p;
            out.ssq = ne.ssq;
            out.converged = true;
            return out;
          }
          if (options.give_up && options.give_up(p)) {
            out.params = p;
            out.ssq = ne.ssq;
            return out;
          }
          break;
        }
      }
      lambda *= 10.0;
    }
    if (!stepped) {
      // No step lowers S any more: a minimum when the gradient vanishes.
      out.params = p;
      out.ssq = ne.ssq;
      out.converged = free_gradient_cosine(ne, free, box, p) < options.stalled_gradient;
      return out;
    }
  }
  out.params = p;
  out.ssq = ne.ssq;
  out.converged = false;
  return out;
}

GrowthModel::GrowthModel(const Sample& sample) {
  std::vector<std::size_t> order(sample.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sample[a].t < sample[b].t; });
  std::size_t i = 0;
  while (i < order.size()) {
    std::size_t j = i;
    Age age;
    age.t = sample[order[i]].t;
    double wl = 0.0;
    for (; j < order.size() && sample[order[j]].t == age.t; ++j) {
      const Point& pt = sample[order[j]];
      age.w += pt.w;
      wl += pt.w * pt.l;
    }
    if (age.w > 0.0) {
      age.mean = wl / age.w;
      // Within-age sum of squares by two passes: no cancellation.
      for (std::size_t k = i; k < j; ++k) {
        const Point& pt = sample[order[k]];
        const double d = pt.l - age.mean;
        within_ += pt.w * (d * d);
      }
      total_ += age.w;
      ages_.push_back(age);
    }
    i = j;
  }
  columns();
}

GrowthModel::GrowthModel(std::vector<Age> ages, double within) : ages_(std::move(ages)), within_(within) {
  for (const Age& a : ages_) total_ += a.w;
  columns();
}

void GrowthModel::columns() {
  times_.reserve(ages_.size());
  weights_.reserve(ages_.size());
  means_.reserve(ages_.size());
  for (const Age& a : ages_) {
    times_.push_back(a.t);
    weights_.push_back(a.w);
    means_.push_back(a.mean);
  }
}

bool GrowthModel::evaluate(const Eigen::VectorXd& p, NormalEquations& ne, bool with_jacobian) const {
  const double linf = p(0), k = p(1), t0 = p(2);
  double between = 0.0;
  double rounding = 0.0;
  // This loop runs over every distinct age at every step of every start, and
  // with ages known to the day that is nearly every observation. The
  // exponentials of a block of ages come first, four at a time where the
  // processor allows, then the sums over the block (add_sums), each formed in
  // the same order and with the same products as vb_length and vb_gradient
  // would give, so that results do not move by a bit.
  constexpr std::size_t kBlock = 256;
  double e_block[kBlock];
  const std::size_t n = ages_.size();
  if (!with_jacobian) {
    for (std::size_t b = 0; b < n; b += kBlock) {
      const std::size_t m = std::min(kBlock, n - b);
      decay_exponentials(times_.data() + b, m, k, t0, e_block);
      for (std::size_t i = 0; i < m; ++i) {
        const double w = weights_[b + i], mean = means_[b + i];
        const double fitted = linf * (1.0 - e_block[i]);
        const double r = mean - fitted;
        between += w * (r * r);
        rounding += w * std::abs(r) * (std::abs(mean) + std::abs(fitted));
      }
    }
  } else {
    double sums[kSums] = {};
    for (std::size_t b = 0; b < n; b += kBlock) {
      const std::size_t m = std::min(kBlock, n - b);
      decay_exponentials(times_.data() + b, m, k, t0, e_block);
      add_sums(times_.data() + b, weights_.data() + b, means_.data() + b, e_block, m, linf, k, t0, sums);
    }
    between = sums[12];
    rounding = sums[13];
    ne.jtj.resize(3, 3);
    ne.jtj << sums[0], sums[1], sums[2], sums[3], sums[4], sums[5], sums[6], sums[7], sums[8];
    ne.jtr.resize(3);
    ne.jtr << sums[9], sums[10], sums[11];
  }
  ne.ssq = within_ + between;
  ne.constant = within_;
  ne.movable = between;
  // r carries about an ulp of the lengths it is the difference of, and r²
  // twice that relative error.
  ne.rounding = 4.0 * std::numeric_limits<double>::epsilon() * rounding;
  return std::isfinite(ne.ssq);
}

Optimum fit_growth(const GrowthModel& model, const Vec3& start, const LmOptions& options) {
  return minimize(model, Eigen::VectorXd(start), options);
}

Optimum fit_growth(const Sample& sample, const Vec3& start, const LmOptions& options) {
  return fit_growth(GrowthModel(sample), start, options);
}

std::optional<Eigen::MatrixXd> scaled_inverse(const Eigen::MatrixXd& a) {
  const Eigen::Index n = a.rows();
  Eigen::VectorXd d(n);
  for (Eigen::Index j = 0; j < n; ++j) {
    if (!(a(j, j) > 0.0) || !std::isfinite(a(j, j))) return std::nullopt;
    d(j) = 1.0 / std::sqrt(a(j, j));
  }
  const Eigen::MatrixXd c = d.asDiagonal() * a * d.asDiagonal();
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(c);
  if (!lu.isInvertible()) return std::nullopt;
  const Eigen::MatrixXd ci = lu.inverse();
  Eigen::MatrixXd inverse = d.asDiagonal() * (0.5 * (ci + ci.transpose())) * d.asDiagonal();
  if (!inverse.allFinite()) return std::nullopt;
  return inverse;
}

double growth_ssq(const Sample& sample, const Vec3& b) {
  double ssq = 0.0;
  for (const Point& p : sample) {
    const double r = p.l - vb_length(p.t, b);
    ssq += p.w * (r * r);
  }
  return ssq;
}

Mat3 growth_information(const Sample& sample, const Vec3& b) {
  Mat3 m = Mat3::Zero();
  for (const Point& p : sample) {
    const Vec3 g = vb_gradient(p.t, b);
    m.noalias() += p.w * (g * g.transpose());
  }
  return m;
}

}  // namespace nalvi::analysis
