// SPDX-License-Identifier: GPL-3.0-or-later
// GROTAG (Francis 1988, N.Z. J. Mar. Freshw. Res. 22:43-51): maximum likelihood
// on the increments with the growth rates g_α, g_β at two reference lengths.
//
//   L∞ = (β·g_α − α·g_β)/(g_α − g_β),   K = −ln(1 + (g_α − g_β)/(α − β))
//   μ_i = (L∞ − L1_i)·(1 − (1 + (g_α − g_β)/(α − β))^(Δt_i + φ2_i − φ1_i))
//   φ_j = u·sin(2π(T_j − w))/(2π)                                   (seasonal)
//   σ_i² = (ν·μ_i)² + s²                     (growth variability, measurement)
//   λ_i = (1 − p)·N(ΔL_i; μ_i + m, σ_i²) + p/R,  R = range of the ΔL_i
//   −log L = −Σ ln λ_i,  AIC = −2 log L + 2·(parameters estimated)
//
// Derivatives are exact, so Newton's method converges quadratically and the
// standard errors come from the exact Hessian: each record's term is
// differentiated by hand in the few quantities through which the parameters
// reach it (L∞, ln r, ν², ...), and those are carried to the parameters on
// second-order forward-mode numbers (value, gradient, Hessian) once per
// evaluation rather than once per record.
#include "core/tags/grotag.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <Eigen/Dense>
#include <boost/math/distributions/normal.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/seed_seq.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include "core/data/failure.h"

namespace nalvi::tags {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A value with its exact gradient and Hessian in N variables.
template <int N>
struct Jet {
  using Vec = Eigen::Matrix<double, N, 1>;
  using Mat = Eigen::Matrix<double, N, N>;
  // Left unfilled by the default constructor: every operation writes all three.
  double v = 0.0;
  Vec g;
  Mat h;
  Jet() = default;
  Jet(double c) : v(c), g(Vec::Zero()), h(Mat::Zero()) {}  // NOLINT: constants mix freely with jets
  static Jet variable(double value, int i) {
    Jet j(value);
    j.g(i) = 1.0;
    return j;
  }
};

// f(a) with f' = d1, f'' = d2: ∇f = d1·∇a, ∇²f = d1·∇²a + d2·∇a∇aᵀ.
template <int N>
Jet<N> chain(const Jet<N>& a, double value, double d1, double d2) {
  Jet<N> r;
  r.v = value;
  r.g = d1 * a.g;
  r.h = d1 * a.h + d2 * (a.g * a.g.transpose());
  return r;
}

template <int N>
Jet<N> operator+(const Jet<N>& a, const Jet<N>& b) {
  Jet<N> r;
  r.v = a.v + b.v, r.g = a.g + b.g, r.h = a.h + b.h;
  return r;
}
template <int N>
Jet<N> operator-(const Jet<N>& a, const Jet<N>& b) {
  Jet<N> r;
  r.v = a.v - b.v, r.g = a.g - b.g, r.h = a.h - b.h;
  return r;
}
template <int N>
Jet<N> operator-(const Jet<N>& a) {
  Jet<N> r;
  r.v = -a.v, r.g = -a.g, r.h = -a.h;
  return r;
}
template <int N>
Jet<N> operator*(const Jet<N>& a, const Jet<N>& b) {
  Jet<N> r;
  r.v = a.v * b.v;
  r.g = a.g * b.v + b.g * a.v;
  const typename Jet<N>::Mat cross = a.g * b.g.transpose();
  r.h = a.h * b.v + b.h * a.v + cross + cross.transpose();
  return r;
}
template <int N>
Jet<N> operator*(double c, const Jet<N>& a) {
  Jet<N> r;
  r.v = c * a.v, r.g = c * a.g, r.h = c * a.h;
  return r;
}
template <int N>
Jet<N> operator/(const Jet<N>& a, const Jet<N>& b) {
  const double inv = 1.0 / b.v;
  return a * chain(b, inv, -inv * inv, 2.0 * inv * inv * inv);
}
// A constant operand changes only the value (±) or scales everything (×).
template <int N>
Jet<N> operator+(double c, const Jet<N>& a) {
  Jet<N> r = a;
  r.v += c;
  return r;
}
template <int N>
Jet<N> operator-(double c, const Jet<N>& a) {
  Jet<N> r = -a;
  r.v += c;
  return r;
}
template <int N>
Jet<N> operator-(const Jet<N>& a, double c) {
  Jet<N> r = a;
  r.v -= c;
  return r;
}
template <int N>
Jet<N> log(const Jet<N>& a) {
  return chain(a, std::log(a.v), 1.0 / a.v, -1.0 / (a.v * a.v));
}
template <int N>
Jet<N> sin(const Jet<N>& a) {
  const double s = std::sin(a.v);
  return chain(a, s, std::cos(a.v), -s);
}
template <int N>
Jet<N> cos(const Jet<N>& a) {
  const double c = std::cos(a.v);
  return chain(a, c, -std::sin(a.v), -c);
}
template <int N>
double value_of(const Jet<N>& a) {
  return a.v;
}
inline double value_of(double a) { return a; }

// Parameter slots, in the order of the output.
enum Slot { GA, GB, NU, S, M, P, U, W, kSlots };
constexpr std::array<const char*, kSlots> kNames = {"g_alfa", "g_beta", "nu", "s", "m", "p", "u", "w"};

// The quantities through which the parameters reach every record: L∞, ln r,
// the seasonal coefficients c = u·cos(2πw)/(2π) and d = u·sin(2πw)/(2π), ν²,
// s², m and p. Since sin(2π(T − w)) = sin 2πT·cos 2πw − cos 2πT·sin 2πw,
// τ = Δt + c·A − d·B with A, B the record's own differences of sin 2πT and
// cos 2πT, so no record needs a sine once the fit has started.
enum Inner { LINF, LOG_RATIO, C, D, NU2, S2, MEAN, PROP, kInner };

// What the likelihood needs of one record, worked out once per fit.
struct RecordTerms {
  double l1 = 0.0, increment = 0.0, dt = 0.0;
  double a = 0.0, b = 0.0;  // sin 2πT2 − sin 2πT1, cos 2πT2 − cos 2πT1
};

struct Problem {
  std::vector<RecordTerms> records;
  double alpha, beta;
  double range;  // R: the range of the observed increments
  std::array<bool, kSlots> active{};
  std::vector<int> slots;  // active slots, in order
  std::array<double, kSlots> lower{}, upper{};
};

// sin 2πt and cos 2πt from the fraction of the year (exact in doubles), so
// that the argument stays small.
double sin_of_year(double t) { return std::sin(kTwoPi * (t - std::floor(t))); }
double cos_of_year(double t) { return std::cos(kTwoPi * (t - std::floor(t))); }

std::vector<RecordTerms> record_terms(const std::vector<TagRecord>& records, bool seasonal) {
  std::vector<RecordTerms> out;
  out.reserve(records.size());
  for (const TagRecord& r : records) {
    RecordTerms t{r.l1, r.increment(), r.dt};
    if (seasonal) {
      t.a = sin_of_year(*r.t2) - sin_of_year(*r.t1);
      t.b = cos_of_year(*r.t2) - cos_of_year(*r.t1);
    }
    out.push_back(t);
  }
  return out;
}

// The inner quantities at the parameters `q`; T = double or Jet<N>. False
// where the model is undefined: no growth curve (1 + (g_α − g_β)/(α − β)
// outside (0, 1]), p outside [0, 1).
template <class T>
bool inner_values(const Problem& pb, const std::array<T, kSlots>& q, std::array<T, kInner>& y) {
  using std::log, std::sin, std::cos;
  const T ratio = 1.0 + (q[GA] - q[GB]) / T(pb.alpha - pb.beta);
  const double rv = value_of(ratio);
  const double pv = value_of(q[P]);
  if (!(rv > 0.0 && rv <= 1.0) || value_of(q[GA]) == value_of(q[GB]) || pv < 0.0 || pv >= 1.0) return false;
  y[LINF] = (pb.beta * q[GA] - pb.alpha * q[GB]) / (q[GA] - q[GB]);
  y[LOG_RATIO] = log(ratio);
  y[C] = y[D] = T(0.0);
  if (pb.active[U]) {
    const T phase = kTwoPi * q[W];
    y[C] = (1.0 / kTwoPi) * (q[U] * cos(phase));
    y[D] = (1.0 / kTwoPi) * (q[U] * sin(phase));
  }
  y[NU2] = q[NU] * q[NU];
  y[S2] = q[S] * q[S];
  y[MEAN] = q[M];
  y[PROP] = q[P];
  return true;
}

// −log L with its gradient and Hessian (upper triangle) in the inner quantities.
struct Sums {
  double f = 0.0;
  std::array<double, kInner> g{};
  std::array<std::array<double, kInner>, kInner> h{};
};

// Adds every record's −ln λ at the inner values y to s.f and, with
// `Derivatives`, its derivatives in y to s.g and s.h. A record's term
// depends on y through μ (on L∞, ln r, c, d) and directly on ν², s², m, p:
//   z = τ·ln r, μ = (L∞ − L1)(1 − e^z), V = ν²μ² + s², δ = ΔL − μ − m,
//   ℓ0 = δ²/(2V) + ½ ln(2πV), ℓ = ℓ0 or −ln((1 − p)e^(−ℓ0) + p/R),
// so its derivatives are written out here over u = (μ, ν², s², m, p), then
// carried to y through μ's own. False where the model is undefined (a zero
// variance, or with p = 0 a density below the doubles).
// e^(−700): a density below it (with p = 0) leaves −ln λ at the mercy of
// subnormal numbers, so the model counts as undefined there.
constexpr double kLeastDensity = 9.859676543759770e-305;

template <bool Seasonal, bool Outliers, bool Derivatives>
bool accumulate(const Problem& pb, const std::array<double, kInner>& y, Sums& out) {
  Sums s;  // local, so that the compiler may keep it in registers: nothing else can alias it
  const double linf = y[LINF], lr = y[LOG_RATIO], c = y[C], d = y[D];
  const double nu2 = y[NU2], s2 = y[S2], m = y[MEAN], p = y[PROP];
  // Without ν every record's variance is s²: its logarithm once.
  const bool common_variance = nu2 == 0.0;
  const double common_half_log = 0.5 * std::log(kTwoPi * s2);
  for (const RecordTerms& r : pb.records) {
    const double tau = Seasonal ? r.dt + (c * r.a - d * r.b) : r.dt;
    const double growth = -std::expm1(tau * lr);  // 1 − r^τ
    const double lm = linf - r.l1;
    const double mu = lm * growth;
    const double var = nu2 * (mu * mu) + s2;
    if (!(var > 0.0)) return false;
    const double delta = (r.increment - mu) - m;
    const double half_z2 = (delta * delta) / (2.0 * var);
    [[maybe_unused]] double density = 0.0, lambda = 0.0;
    if constexpr (Outliers) {
      // e^(−ℓ0) as e^(−δ²/(2V))/√(2πV): one exponential and no logarithm.
      density = std::exp(-half_z2) / std::sqrt(kTwoPi * var);
      if (density < kLeastDensity && p == 0.0) return false;
      lambda = (1.0 - p) * density + p / pb.range;
      s.f -= std::log(lambda);
    } else {
      s.f += half_z2 + (common_variance ? common_half_log : 0.5 * std::log(kTwoPi * var));
    }
    if constexpr (Derivatives) {
      // ℓ0 over (δ, V), then over u = (μ, ν², s², m) with δ_u = (−1, 0, 0, −1),
      // V_u = (v_μ, v_ν, 1, 0), v_μ = 2ν²μ, v_ν = μ², V_μμ = 2ν², V_μν² = 2μ.
      const double iv = 1.0 / var, q = delta * iv;
      const double l_v = 0.5 * iv * (1.0 - delta * q), l_dd = iv, l_dv = -q * iv, l_vv = q * q * iv - 0.5 * iv * iv;
      const double v_mu = 2.0 * nu2 * mu, v_nu = mu * mu;
      double g_mu = l_v * v_mu - q, g_nu = l_v * v_nu, g_s = l_v, g_m = -q;
      double h_mumu = l_dd - 2.0 * l_dv * v_mu + l_vv * v_mu * v_mu + l_v * 2.0 * nu2;
      double h_munu = -l_dv * v_nu + l_vv * v_mu * v_nu + l_v * 2.0 * mu;
      double h_mus = -l_dv + l_vv * v_mu, h_mum = l_dd - l_dv * v_mu;
      double h_nunu = l_vv * v_nu * v_nu, h_nus = l_vv * v_nu, h_num = -l_dv * v_nu;
      double h_ss = l_vv, h_sm = -l_dv, h_mm = l_dd;
      double g_p = 0.0, h_mup = 0.0, h_nup = 0.0, h_sp = 0.0, h_mp = 0.0, h_pp = 0.0;
      if constexpr (Outliers) {
        // ℓ_a = w·ℓ0_a, ℓ_ab = w·ℓ0_ab − w(1 − w)·ℓ0_a·ℓ0_b, w = (1 − p)e^(−ℓ0)/λ;
        // ℓ_p = (e^(−ℓ0) − 1/R)/λ, ℓ_pp = ℓ_p², ℓ_ap = −e^(−ℓ0)/(R·λ²)·ℓ0_a.
        const double w = (1.0 - p) * density / lambda, w2 = w * (1.0 - w);
        const double inv_range = 1.0 / pb.range;
        const double cross = -density * inv_range / (lambda * lambda);
        h_mumu = w * h_mumu - w2 * g_mu * g_mu, h_munu = w * h_munu - w2 * g_mu * g_nu;
        h_mus = w * h_mus - w2 * g_mu * g_s, h_mum = w * h_mum - w2 * g_mu * g_m;
        h_nunu = w * h_nunu - w2 * g_nu * g_nu, h_nus = w * h_nus - w2 * g_nu * g_s,
        h_num = w * h_num - w2 * g_nu * g_m;
        h_ss = w * h_ss - w2 * g_s * g_s, h_sm = w * h_sm - w2 * g_s * g_m, h_mm = w * h_mm - w2 * g_m * g_m;
        h_mup = cross * g_mu, h_nup = cross * g_nu, h_sp = cross * g_s, h_mp = cross * g_m;
        g_mu *= w, g_nu *= w, g_s *= w, g_m *= w;
        g_p = (density - inv_range) / lambda;
        h_pp = g_p * g_p;
      }
      // μ over (L∞, ln r, c, d): μ_L∞ = 1 − e^z, μ_k = −(L∞ − L1)e^z·z_k with
      // z_k = (τ, ln r·A, −ln r·B); μ_L∞L∞ = 0, μ_L∞k = −e^z·z_k,
      // μ_kl = −(L∞ − L1)e^z·(z_k z_l + z_kl), z_(ln r, c) = A, z_(ln r, d) = −B.
      // ℓ's derivatives in y: ℓ_k = ℓ_μ·μ_k, ℓ_kl = ℓ_μ·μ_kl + ℓ_μμ·μ_k·μ_l, ℓ_kj = ℓ_μj·μ_k.
      const double ez = 1.0 - growth, lm_ez = lm * ez;
      const auto mu_row = [&](int k, double mk) {
        s.g[k] += g_mu * mk;
        s.h[k][NU2] += h_munu * mk, s.h[k][S2] += h_mus * mk, s.h[k][MEAN] += h_mum * mk, s.h[k][PROP] += h_mup * mk;
      };
      const auto mu_pair = [&](int k, int l, double mkl, double mk, double ml) {
        s.h[k][l] += g_mu * mkl + h_mumu * mk * ml;
      };
      const double m_l = growth, m_r = -lm_ez * tau;
      mu_row(LINF, m_l);
      mu_row(LOG_RATIO, m_r);
      mu_pair(LINF, LINF, 0.0, m_l, m_l);
      mu_pair(LINF, LOG_RATIO, -ez * tau, m_l, m_r);
      mu_pair(LOG_RATIO, LOG_RATIO, -lm_ez * (tau * tau), m_r, m_r);
      if constexpr (Seasonal) {
        const double z_c = lr * r.a, z_d = -lr * r.b;
        const double m_c = -lm_ez * z_c, m_d = -lm_ez * z_d;
        mu_row(C, m_c);
        mu_row(D, m_d);
        mu_pair(LINF, C, -ez * z_c, m_l, m_c);
        mu_pair(LINF, D, -ez * z_d, m_l, m_d);
        mu_pair(LOG_RATIO, C, -lm_ez * (tau * z_c + r.a), m_r, m_c);
        mu_pair(LOG_RATIO, D, -lm_ez * (tau * z_d - r.b), m_r, m_d);
        mu_pair(C, C, -lm_ez * (z_c * z_c), m_c, m_c);
        mu_pair(C, D, -lm_ez * (z_c * z_d), m_c, m_d);
        mu_pair(D, D, -lm_ez * (z_d * z_d), m_d, m_d);
      }
      s.g[NU2] += g_nu, s.g[S2] += g_s, s.g[MEAN] += g_m, s.g[PROP] += g_p;
      s.h[NU2][NU2] += h_nunu, s.h[NU2][S2] += h_nus, s.h[NU2][MEAN] += h_num, s.h[NU2][PROP] += h_nup;
      s.h[S2][S2] += h_ss, s.h[S2][MEAN] += h_sm, s.h[S2][PROP] += h_sp;
      s.h[MEAN][MEAN] += h_mm, s.h[MEAN][PROP] += h_mp;
      s.h[PROP][PROP] += h_pp;
    }
  }
  out = s;
  return true;
}

template <bool Derivatives>
bool accumulate(const Problem& pb, const std::array<double, kInner>& y, Sums& s) {
  const bool seasonal = pb.active[U], outliers = pb.active[P];
  if (seasonal && outliers) return accumulate<true, true, Derivatives>(pb, y, s);
  if (seasonal) return accumulate<true, false, Derivatives>(pb, y, s);
  if (outliers) return accumulate<false, true, Derivatives>(pb, y, s);
  return accumulate<false, false, Derivatives>(pb, y, s);
}

std::array<double, kSlots> full_values(const Problem& pb, const Eigen::VectorXd& x) {
  std::array<double, kSlots> q{};
  for (std::size_t i = 0; i < pb.slots.size(); ++i) q[static_cast<std::size_t>(pb.slots[i])] = x(static_cast<long>(i));
  return q;
}

// −log L at the parameters `x` (the active ones); +inf where the model is undefined.
double value_at(const Problem& pb, const Eigen::VectorXd& x) {
  std::array<double, kInner> y{};
  Sums s;
  if (!inner_values(pb, full_values(pb, x), y) || !accumulate<false>(pb, y, s)) return INFINITY;
  return std::isfinite(s.f) ? s.f : INFINITY;
}

// The chain rule from the inner quantities to the parameters:
// ∇f = Σ_k f_k·∇y_k, ∇²f = Σ_k f_k·∇²y_k + Σ_kl f_kl·∇y_k·∇y_lᵀ.
template <int N>
double derivatives_n(const Problem& pb, const Eigen::VectorXd& x, Eigen::VectorXd& g, Eigen::MatrixXd& h) {
  std::array<Jet<N>, kSlots> q;
  const std::array<double, kSlots> v = full_values(pb, x);
  for (std::size_t s = 0; s < kSlots; ++s) q[s] = Jet<N>(v[s]);
  for (std::size_t i = 0; i < pb.slots.size(); ++i) {
    q[static_cast<std::size_t>(pb.slots[i])] = Jet<N>::variable(x(static_cast<long>(i)), static_cast<int>(i));
  }
  g = Eigen::VectorXd::Zero(N);
  h = Eigen::MatrixXd::Zero(N, N);
  std::array<Jet<N>, kInner> y;
  if (!inner_values(pb, q, y)) return INFINITY;
  std::array<double, kInner> yv{};
  for (std::size_t k = 0; k < kInner; ++k) yv[k] = y[k].v;
  Sums s;
  if (!accumulate<true>(pb, yv, s) || !std::isfinite(s.f)) return INFINITY;
  Eigen::Matrix<double, N, kInner> jy;
  Eigen::Matrix<double, kInner, kInner> hy;
  Eigen::Matrix<double, kInner, 1> gy;
  typename Jet<N>::Mat hn = Jet<N>::Mat::Zero();
  for (int k = 0; k < kInner; ++k) {
    const auto ks = static_cast<std::size_t>(k);
    jy.col(k) = y[ks].g;
    gy(k) = s.g[ks];
    hn += s.g[ks] * y[ks].h;
    for (int l = k; l < kInner; ++l) hy(k, l) = hy(l, k) = s.h[ks][static_cast<std::size_t>(l)];
  }
  hn += jy * hy * jy.transpose();
  g = jy * gy;
  h = hn;
  return s.f;
}

// The value, gradient and Hessian at x, sized for the active parameters.
double derivatives(const Problem& pb, const Eigen::VectorXd& x, Eigen::VectorXd& g, Eigen::MatrixXd& h) {
  switch (pb.slots.size()) {
    case 3:
      return derivatives_n<3>(pb, x, g, h);
    case 4:
      return derivatives_n<4>(pb, x, g, h);
    case 5:
      return derivatives_n<5>(pb, x, g, h);
    case 6:
      return derivatives_n<6>(pb, x, g, h);
    case 7:
      return derivatives_n<7>(pb, x, g, h);
    default:
      return derivatives_n<8>(pb, x, g, h);
  }
}

struct Optimum {
  Eigen::VectorXd x;
  double f = INFINITY;
  bool converged = false;
  int iterations = 0;
  std::vector<bool> at_bound;
  Eigen::MatrixXd hessian;  // at x
};

// Damping below 1e-3 of the diagonal hardly changes a step, so a rejected
// step's damping starts there.
double more_damping(double lambda) { return lambda < 1e-3 ? 1e-3 : lambda * 10.0; }

// Newton's method with Levenberg damping (H + λ·diag H) inside the bounds: a
// parameter at a bound whose gradient points outward is held there; a step
// is accepted only when it lowers −log L.
Optimum newton(const Problem& pb, Eigen::VectorXd x) {
  const auto n = static_cast<long>(pb.slots.size());
  Optimum o;
  Eigen::VectorXd g(n);
  Eigen::MatrixXd h(n, n);
  double f = derivatives(pb, x, g, h);
  if (!std::isfinite(f)) return o;
  double lambda = 0.0;
  std::vector<bool> held(static_cast<std::size_t>(n), false);
  constexpr int kMaxIterations = 300;
  for (int it = 1; it <= kMaxIterations; ++it) {
    o.iterations = it;
    std::vector<long> free;
    for (long i = 0; i < n; ++i) {
      const int slot = pb.slots[static_cast<std::size_t>(i)];
      const bool at_lo = x(i) <= pb.lower[static_cast<std::size_t>(slot)] && g(i) > 0.0;
      const bool at_hi = x(i) >= pb.upper[static_cast<std::size_t>(slot)] && g(i) < 0.0;
      held[static_cast<std::size_t>(i)] = at_lo || at_hi;
      if (!held[static_cast<std::size_t>(i)]) free.push_back(i);
    }
    const auto nf = static_cast<long>(free.size());
    Eigen::VectorXd gf(nf);
    Eigen::MatrixXd hf(nf, nf);
    for (long a = 0; a < nf; ++a) {
      gf(a) = g(free[static_cast<std::size_t>(a)]);
      for (long b = 0; b < nf; ++b) hf(a, b) = h(free[static_cast<std::size_t>(a)], free[static_cast<std::size_t>(b)]);
    }
    bool accepted = false;
    bool done = false;
    for (int tries = 0; tries < 60 && !accepted; ++tries) {
      Eigen::MatrixXd damped = hf;
      for (long a = 0; a < nf; ++a) damped(a, a) += lambda * std::max(std::abs(hf(a, a)), 1e-12);
      Eigen::LLT<Eigen::MatrixXd> llt(damped);
      if (llt.info() != Eigen::Success) {
        lambda = more_damping(lambda);
        continue;
      }
      const Eigen::VectorXd step = llt.solve(-gf);
      Eigen::VectorXd trial = x;
      double largest = 0.0;
      for (long a = 0; a < nf; ++a) {
        const long i = free[static_cast<std::size_t>(a)];
        const auto slot = static_cast<std::size_t>(pb.slots[static_cast<std::size_t>(i)]);
        trial(i) = std::clamp(x(i) + step(a), pb.lower[slot], pb.upper[slot]);
        largest = std::max(largest, std::abs(trial(i) - x(i)) / (std::abs(x(i)) + 1e-8));
      }
      if (largest < 1e-13) {
        done = true;  // the step is below the parameters' last digits
        break;
      }
      const double ft = value_at(pb, trial);
      // Near the optimum −log L changes over a step by less than its rounding
      // error, so comparing values decides nothing there: a small step whose
      // gain by the quadratic model is below that error is taken on the
      // model's word (the gradient and Hessian are exact, so it is still
      // Newton's step, and converges as one).
      Eigen::VectorXd moved(nf);
      for (long a = 0; a < nf; ++a) {
        const long i = free[static_cast<std::size_t>(a)];
        moved(a) = trial(i) - x(i);
      }
      const double gain = -(gf.dot(moved) + 0.5 * moved.dot(hf * moved));
      const double noise = 1e-10 * std::max(1.0, std::abs(f));
      const bool within_rounding = largest < 1e-6 && gain >= 0.0 && gain <= noise && ft <= f + noise;
      if (ft <= f || within_rounding) {
        accepted = true;
        x = trial;
        const double previous = f;
        f = derivatives(pb, x, g, h);
        lambda = lambda < 1e-6 ? 0.0 : lambda / 10.0;
        // A Newton step (undamped) whose decrease is at rounding level: converged.
        if (tries == 0 && previous - f <= 1e-14 * std::max(1.0, std::abs(f)) && largest < 1e-8) done = true;
      } else {
        lambda = more_damping(lambda);
      }
    }
    if (done) {
      o.converged = true;
      break;
    }
    if (!accepted) break;
  }
  o.x = x;
  o.f = f;
  o.hessian = h;
  o.at_bound = held;
  // A parameter sitting on its bound counts as held even when its gradient is 0.
  for (long i = 0; i < n; ++i) {
    const auto slot = static_cast<std::size_t>(pb.slots[static_cast<std::size_t>(i)]);
    if (x(i) <= pb.lower[slot] || x(i) >= pb.upper[slot]) o.at_bound[static_cast<std::size_t>(i)] = true;
  }
  return o;
}

double least_squares_slope(const std::vector<TagRecord>& records, double& intercept) {
  double mx = 0.0, my = 0.0;
  const auto n = static_cast<double>(records.size());
  for (const TagRecord& r : records) mx += r.l1, my += r.increment() / r.dt;
  mx /= n, my /= n;
  double sxx = 0.0, sxy = 0.0;
  for (const TagRecord& r : records) sxx += (r.l1 - mx) * (r.l1 - mx), sxy += (r.l1 - mx) * (r.increment() / r.dt - my);
  const double b = sxx > 0.0 ? sxy / sxx : 0.0;
  intercept = my - b * mx;
  return b;
}

}  // namespace

std::optional<double> GrotagDetails::value(const char* name) const {
  for (const GrotagParameter& p : parameters) {
    if (std::string_view(p.name) == name) return p.estimate.value;
  }
  return std::nullopt;
}

double grotag_increment(double alpha, double beta, double g_alpha, double g_beta, double u, double w,
                        const TagRecord& r) {
  const double linf = (beta * g_alpha - alpha * g_beta) / (g_alpha - g_beta);
  double tau = r.dt;
  if (u != 0.0 && r.t1 && r.t2) tau += u * (std::sin(kTwoPi * (*r.t2 - w)) - std::sin(kTwoPi * (*r.t1 - w))) / kTwoPi;
  return (linf - r.l1) * -std::expm1(tau * std::log1p((g_alpha - g_beta) / (alpha - beta)));
}

std::vector<TagRecord> simulate_tag_records(const TagSimulation& sim, std::uint64_t seed) {
  std::vector<TagRecord> out;
  out.reserve(static_cast<std::size_t>(sim.n));
  for (int i = 0; i < sim.n; ++i) {
    boost::random::seed_seq seq{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                                static_cast<std::uint32_t>(i)};
    boost::random::mt19937 gen(seq);
    boost::random::uniform_real_distribution<double> unit(0.0, 1.0);
    boost::random::normal_distribution<double> normal(0.0, 1.0);
    TagRecord r;
    r.line = i + 2;  // as if read from a file with a header line
    r.l1 = sim.l1_lo + (sim.l1_hi - sim.l1_lo) * unit(gen);
    r.dt = sim.dt_lo + (sim.dt_hi - sim.dt_lo) * unit(gen);
    r.t1 = 2000.0 + unit(gen);
    r.t2 = *r.t1 + r.dt;
    const double mu = grotag_increment(sim.alpha, sim.beta, sim.g_alpha, sim.g_beta, sim.u, sim.w, r);
    r.l2 = r.l1 + mu + sim.m + std::sqrt(sim.nu * sim.nu * mu * mu + sim.s * sim.s) * normal(gen);
    out.push_back(r);
  }
  return out;
}

TagFit grotag(const std::vector<TagRecord>& records, const GrotagOptions& opt, double level) {
  TagFit fit;
  fit.method = Method::Grotag;
  fit.n = static_cast<int>(records.size());
  fit.level = level;
  if (records.size() < 3) {
    throw Failure("Se necesitan al menos 3 recapturas válidas; hay " + std::to_string(records.size()) + ".");
  }
  auto [alpha, beta] = default_reference_lengths(records);
  if (opt.alpha > 0.0 || opt.beta > 0.0) alpha = opt.alpha, beta = opt.beta;
  if (!(alpha < beta)) throw Failure("La talla de referencia alfa debe ser menor que beta.");
  if (opt.seasonal && !records.empty() && !records.front().t1) {
    throw Failure("El crecimiento estacional necesita las fechas (o los tiempos) de marcado y de recaptura.");
  }
  Problem pb{record_terms(records, opt.seasonal), alpha, beta, 0.0, {}, {}, {}, {}};
  pb.active = {true,         true,         opt.variability, opt.measurement || !opt.variability, opt.measurement_mean,
               opt.outliers, opt.seasonal, opt.seasonal};
  for (int s = 0; s < kSlots; ++s) {
    if (pb.active[static_cast<std::size_t>(s)]) pb.slots.push_back(s);
  }
  const int k = static_cast<int>(pb.slots.size());
  if (fit.n <= k) {
    throw Failure("Se necesitan más recapturas (" + std::to_string(fit.n) + ") que parámetros estimados (" +
                  std::to_string(k) + ").");
  }
  pb.lower.fill(-INFINITY);
  pb.upper.fill(INFINITY);
  pb.lower[NU] = 0.0, pb.lower[S] = 0.0, pb.lower[P] = 0.0, pb.upper[P] = 1.0, pb.lower[U] = 0.0, pb.upper[U] = 1.0;
  double lo = INFINITY, hi = -INFINITY;
  for (const TagRecord& r : records) lo = std::min(lo, r.increment()), hi = std::max(hi, r.increment());
  pb.range = hi - lo;
  if (opt.outliers && !(pb.range > 0.0))
    throw Failure("Todos los incrementos son iguales: no hay atípicos que estimar.");

  // Start: the growth rate ΔL/Δt regressed on L1, read at α and β; the spread
  // of the increments about that line for s (or ν relative to the mean).
  double a = 0.0;
  const double b = least_squares_slope(records, a);
  double ga = a + b * alpha, gb = a + b * beta;
  if (!(b < 0.0 && b > -1.0 && gb > 0.0)) {
    const double rate = a + b * (alpha + beta) / 2.0;
    ga = 1.2 * std::abs(rate) + 1e-3, gb = 0.8 * std::abs(rate) + 5e-4;
  }
  double ss = 0.0, mean_inc = 0.0;
  for (const TagRecord& r : records) {
    const double e = r.increment() - (a + b * r.l1) * r.dt;
    ss += e * e;
    mean_inc += std::abs(r.increment());
  }
  const double sd = std::max(std::sqrt(ss / fit.n), 1e-6 * (mean_inc / fit.n + 1.0));
  mean_inc /= fit.n;
  std::array<double, kSlots> start = {ga, gb, 0.0, 0.0, 0.0, 0.02, 0.5, 0.0};
  if (opt.variability && pb.active[S]) {
    start[NU] = 0.2, start[S] = 0.7 * sd;
  } else if (opt.variability) {
    start[NU] = std::max(sd / std::max(mean_inc, 1e-12), 0.05);
  } else {
    start[S] = sd;
  }
  Eigen::VectorXd x(k);
  const auto fill = [&] {
    for (int i = 0; i < k; ++i) x(i) = start[static_cast<std::size_t>(pb.slots[static_cast<std::size_t>(i)])];
  };
  // The likelihood is not concave in the phase w: start Newton's method from
  // the best of twenty phases (at u = 0.5), which is cheaper than a run from
  // each. Phases 18° apart differ in −log L by far more than a sample of a
  // few thousand records can blur, so on more records every k-th one of them
  // judges (the same ones on every run).
  if (opt.seasonal) {
    constexpr std::size_t kScanRecords = 2000;
    Problem scan = pb;
    if (const std::size_t stride = pb.records.size() / kScanRecords; stride > 1) {
      scan.records.clear();
      for (std::size_t i = 0; i < pb.records.size(); i += stride) scan.records.push_back(pb.records[i]);
    }
    double best_w = 0.0, best_f = INFINITY;
    for (int j = 0; j < 20; ++j) {
      start[W] = j / 20.0;
      fill();
      if (const double f = value_at(scan, x); f < best_f) best_f = f, best_w = start[W];
    }
    start[W] = best_w;
  }
  fill();
  Optimum best = newton(pb, x);
  if (!std::isfinite(best.f)) {
    fit.message = "La verosimilitud de GROTAG no se puede evaluar en los valores iniciales: no hay estimación.";
    return fit;
  }
  const std::array<double, kSlots> q = full_values(pb, best.x);
  if (!(q[GA] > q[GB])) {
    fit.message =
        "El óptimo de GROTAG tiene g_alfa <= g_beta: la tasa de crecimiento no disminuye con la talla, "
        "no hay L_inf ni K.";
    return fit;
  }
  fit.converged = best.converged;
  // Standard errors from the inverse of the exact Hessian of −log L over the
  // parameters not held at a bound.
  const Eigen::MatrixXd& h = best.hessian;
  std::vector<long> free;
  for (long i = 0; i < k; ++i) {
    if (!best.at_bound[static_cast<std::size_t>(i)]) free.push_back(i);
  }
  Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(k, k);
  bool have_cov = false;
  {
    const auto nf = static_cast<long>(free.size());
    Eigen::MatrixXd hf(nf, nf);
    for (long a2 = 0; a2 < nf; ++a2) {
      for (long b2 = 0; b2 < nf; ++b2)
        hf(a2, b2) = h(free[static_cast<std::size_t>(a2)], free[static_cast<std::size_t>(b2)]);
    }
    Eigen::LLT<Eigen::MatrixXd> llt(hf);
    if (llt.info() == Eigen::Success) {
      const Eigen::MatrixXd inv = llt.solve(Eigen::MatrixXd::Identity(nf, nf));
      have_cov = inv.allFinite();
      for (long a2 = 0; a2 < nf; ++a2) {
        for (long b2 = 0; b2 < nf; ++b2)
          cov(free[static_cast<std::size_t>(a2)], free[static_cast<std::size_t>(b2)]) = inv(a2, b2);
      }
    }
  }
  const double z = boost::math::quantile(boost::math::normal(), 0.5 + level / 2.0);
  GrotagDetails d;
  d.alpha = alpha, d.beta = beta;
  d.neg_log_likelihood = best.f;
  d.aic = 2.0 * best.f + 2.0 * k;
  d.iterations = best.iterations;
  for (long i = 0; i < k; ++i) {
    const auto slot = static_cast<std::size_t>(pb.slots[static_cast<std::size_t>(i)]);
    GrotagParameter p;
    p.name = kNames[slot];
    p.at_bound = best.at_bound[static_cast<std::size_t>(i)];
    double v = best.x(i);
    if (slot == W) v -= std::floor(v);  // the phase, within the year
    p.estimate.value = v;
    if (have_cov && !p.at_bound && cov(i, i) > 0.0) {
      p.estimate.se = std::sqrt(cov(i, i));
      p.estimate.wald = {v - z * *p.estimate.se, v + z * *p.estimate.se};
    }
    d.parameters.push_back(p);
  }
  // L∞ and K from g_α, g_β; their standard errors by the delta method:
  // ∂L∞/∂g_α = g_β(α − β)/(g_α − g_β)², ∂L∞/∂g_β = g_α(β − α)/(g_α − g_β)²,
  // ∂K/∂g_α = −1/(r(α − β)), ∂K/∂g_β = 1/(r(α − β)), r = 1 + (g_α − g_β)/(α − β).
  const double diff = q[GA] - q[GB];
  const double r = 1.0 + diff / (alpha - beta);
  fit.estimated = true;
  fit.linf.value = (beta * q[GA] - alpha * q[GB]) / diff;
  fit.k.value = -std::log(r);
  if (have_cov && !best.at_bound[0] && !best.at_bound[1]) {
    const Eigen::Vector2d dl(q[GB] * (alpha - beta) / (diff * diff), q[GA] * (beta - alpha) / (diff * diff));
    const Eigen::Vector2d dk(-1.0 / (r * (alpha - beta)), 1.0 / (r * (alpha - beta)));
    const Eigen::Matrix2d c = cov.topLeftCorner(2, 2);
    fit.linf.se = std::sqrt(dl.dot(c * dl));
    fit.k.se = std::sqrt(dk.dot(c * dk));
    fit.linf.wald = {fit.linf.value - z * *fit.linf.se, fit.linf.value + z * *fit.linf.se};
    fit.k.wald = {fit.k.value - z * *fit.k.se, fit.k.value + z * *fit.k.se};
  }
  for (const TagRecord& rec : records) {
    const double mu = grotag_increment(alpha, beta, q[GA], q[GB], q[U], q[W], rec) + q[M];
    fit.fitted.push_back(mu);
    fit.residuals.push_back(rec.increment() - mu);
  }
  if (!fit.converged) {
    fit.message = "La maximización de la verosimilitud de GROTAG se detuvo sin converger.";
  } else if (!have_cov) {
    fit.message = "La matriz hessiana no es definida positiva en el óptimo: no hay errores estándar.";
  }
  d.iterations = best.iterations;
  fit.grotag = std::move(d);
  return fit;
}

}  // namespace nalvi::tags
