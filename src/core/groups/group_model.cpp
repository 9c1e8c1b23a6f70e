// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/groups/group_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/analysis/age_order_sums.h"
#include "core/analysis/exponentials.h"

namespace nalvi::groups {
namespace {

// The start grid: 61 values of K from 0.005 to 5 evenly in ln K, taken four
// at a time so that their sums, each adding its terms in order, go side by
// side in the processor instead of waiting on each other.
constexpr int kGrid = 61;
constexpr int kSideBySide = 4;

// The weighted line mean = a0 + b x at one K, and its residual sum of
// squares; `line` false where it gives no growth curve (no spread in x,
// a0 ≤ 0 or b ≥ 0).
struct GridLine {
  double a0 = 0.0, b = 0.0, rss = 0.0;
  bool line = false;
};

// The lines of M values of K at once, x holding each one's n values in turn.
template <int M>
void grid_lines(const AgeTable& d, const double* x, double sw, double my, GridLine* out) {
  const std::size_t n = d.t.size();
  const double* w = d.w.data();
  const double* mean = d.mean.data();
  double sx[M] = {}, sxx[M] = {}, sxy[M] = {}, rss[M] = {}, mx[M], a0[M], b[M];
  for (std::size_t a = 0; a < n; ++a) {
    for (int j = 0; j < M; ++j) sx[j] += w[a] * x[j * n + a];
  }
  for (int j = 0; j < M; ++j) mx[j] = sx[j] / sw;
  for (std::size_t a = 0; a < n; ++a) {
    const double dy = mean[a] - my;
    for (int j = 0; j < M; ++j) {
      const double dx = x[j * n + a] - mx[j];
      sxx[j] += w[a] * dx * dx;
      sxy[j] += w[a] * dx * dy;
    }
  }
  for (int j = 0; j < M; ++j) {
    b[j] = sxy[j] / sxx[j];
    a0[j] = my - b[j] * mx[j];
  }
  // Every K's sum, wanted or not: a branch here would cost more.
  for (std::size_t a = 0; a < n; ++a) {
    for (int j = 0; j < M; ++j) {
      const double r = mean[a] - (a0[j] + b[j] * x[j * n + a]);
      rss[j] += w[a] * r * r;
    }
  }
  for (int j = 0; j < M; ++j) out[j] = {a0[j], b[j], rss[j], sxx[j] > 0.0 && a0[j] > 0.0 && b[j] < 0.0};
}

// The sums of a von Bertalanffy fit over m ages with their exponentials e,
// added into sums[]: the lower triangle of JᵀWJ (h00, h10, h11, h20, h21,
// h22), JᵀWr and Σ w r². Each sum adds its terms in age order.
constexpr int kSums = 10;

void add_sums_one_by_one(const double* t, const double* w, const double* mean, const double* e, std::size_t m,
                         double linf, double k, double t0, double* sums) {
  // In locals, so that the sums stay in registers.
  double h00 = sums[0], h10 = sums[1], h11 = sums[2], h20 = sums[3], h21 = sums[4], h22 = sums[5], g0 = sums[6],
         g1 = sums[7], g2 = sums[8], s = sums[9];
  for (std::size_t a = 0; a < m; ++a) {
    const double dt = t[a] - t0;
    const double d0 = 1.0 - e[a], d1 = linf * dt * e[a], d2 = -linf * k * e[a];
    const double r = mean[a] - linf * d0;
    s += w[a] * (r * r);
    const double w0 = w[a] * d0, w1 = w[a] * d1, w2 = w[a] * d2;
    h00 += w0 * d0;
    h10 += w1 * d0;
    h11 += w1 * d1;
    h20 += w2 * d0;
    h21 += w2 * d1;
    h22 += w2 * d2;
    g0 += w0 * r;
    g1 += w1 * r;
    g2 += w2 * r;
  }
  const double out[kSums] = {h00, h10, h11, h20, h21, h22, g0, g1, g2, s};
  std::copy(out, out + kSums, sums);
}

#ifdef NALVI_AGE_ORDER_SUMS
// Four ages' products side by side, with products and additions only (no
// fused ones): each lane rounds as the loop above does.
__attribute__((target("avx2"))) void add_sums_four_ages(const double* t, const double* w, const double* mean,
                                                        const double* e, std::size_t m, double linf, double k,
                                                        double t0, double* sums) {
  __m256d s0 = _mm256_loadu_pd(sums), s1 = _mm256_loadu_pd(sums + 4);
  __m128d s2 = _mm_loadu_pd(sums + 8);
  const __m256d one = _mm256_set1_pd(1.0), vlinf = _mm256_set1_pd(linf), vt0 = _mm256_set1_pd(t0);
  const __m256d minus_linf_k = _mm256_set1_pd(-linf * k);
  std::size_t a = 0;
  for (; a + 4 <= m; a += 4) {
    const __m256d vw = _mm256_loadu_pd(w + a), ve = _mm256_loadu_pd(e + a);
    const __m256d dt = _mm256_sub_pd(_mm256_loadu_pd(t + a), vt0);
    const __m256d d0 = _mm256_sub_pd(one, ve);
    const __m256d d1 = _mm256_mul_pd(_mm256_mul_pd(vlinf, dt), ve);
    const __m256d d2 = _mm256_mul_pd(minus_linf_k, ve);
    const __m256d r = _mm256_sub_pd(_mm256_loadu_pd(mean + a), _mm256_mul_pd(vlinf, d0));
    const __m256d w0 = _mm256_mul_pd(vw, d0), w1 = _mm256_mul_pd(vw, d1), w2 = _mm256_mul_pd(vw, d2);
    analysis::add_in_age_order(s0, _mm256_mul_pd(w0, d0), _mm256_mul_pd(w1, d0), _mm256_mul_pd(w1, d1),
                               _mm256_mul_pd(w2, d0));
    analysis::add_in_age_order(s1, _mm256_mul_pd(w2, d1), _mm256_mul_pd(w2, d2), _mm256_mul_pd(w0, r),
                               _mm256_mul_pd(w1, r));
    analysis::add_in_age_order(s2, _mm256_mul_pd(w2, r), _mm256_mul_pd(vw, _mm256_mul_pd(r, r)));
  }
  _mm256_storeu_pd(sums, s0);
  _mm256_storeu_pd(sums + 4, s1);
  _mm_storeu_pd(sums + 8, s2);
  add_sums_one_by_one(t + a, w + a, mean + a, e + a, m - a, linf, k, t0, sums);
}
#endif

void add_sums(const double* t, const double* w, const double* mean, const double* e, std::size_t m, double linf,
              double k, double t0, double* sums) {
#ifdef NALVI_AGE_ORDER_SUMS
  if (analysis::four_lanes()) return add_sums_four_ages(t, w, mean, e, m, linf, k, t0, sums);
#endif
  add_sums_one_by_one(t, w, mean, e, m, linf, k, t0, sums);
}

class VonBertalanffy final : public CurveModel {
 public:
  const char* key() const override { return "vb"; }
  int parameters() const override { return 3; }
  const char* parameter_key(int j) const override {
    static const char* const keys[3] = {"linf", "k", "t0"};
    return keys[j];
  }
  const char* parameter_name(int j) const override {
    static const char* const names[3] = {"L_inf", "K", "t0"};
    return names[j];
  }
  // ∂L/∂L∞ = 1 − e, ∂L/∂K = L∞ (t − t0) e, ∂L/∂t0 = −L∞ K e, e = e^(−K (t − t0)).
  double curve(double t, const double* p, double* g) const override {
    const double e = std::exp(-p[1] * (t - p[2]));
    if (g) {
      g[0] = 1.0 - e;
      g[1] = p[0] * (t - p[2]) * e;
      g[2] = -p[0] * p[1] * e;
    }
    return p[0] * (1.0 - e);
  }
  bool positive(int j) const override { return j != 2; }
  // The loop of the fits with the gradient written out: about twice as fast
  // as the general loop on ages read to the day (bench_groups_k).
  double accumulate(const AgeTable& d, const double* p, double* jtj, double* jtr) const override {
    const double linf = p[0], k = p[1], t0 = p[2];
    double s = 0.0;
    const std::size_t n = d.t.size();
    // The exponentials of a block of ages first (four at a time where the
    // processor allows), then the sums over it, each in age order.
    constexpr std::size_t kBlock = 256;
    double e[kBlock];
    if (!jtj) {
      for (std::size_t b = 0; b < n; b += kBlock) {
        const std::size_t m = std::min(kBlock, n - b);
        analysis::decay_exponentials(d.t.data() + b, m, k, t0, e);
        for (std::size_t i = 0; i < m; ++i) {
          const double r = d.mean[b + i] - linf * (1.0 - e[i]);
          s += d.w[b + i] * (r * r);
        }
      }
      return d.within + s;
    }
    // In the order of the jtj and jtr slots they go to, and S's part last.
    double sums[kSums] = {};
    for (std::size_t b = 0; b < n; b += kBlock) {
      const std::size_t m = std::min(kBlock, n - b);
      analysis::decay_exponentials(d.t.data() + b, m, k, t0, e);
      add_sums(d.t.data() + b, d.w.data() + b, d.mean.data() + b, e, m, linf, k, t0, sums);
    }
    jtj[0] += sums[0];
    jtj[3] += sums[1];
    jtj[4] += sums[2];
    jtj[6] += sums[3];
    jtj[7] += sums[4];
    jtj[8] += sums[5];
    jtr[0] += sums[6];
    jtr[1] += sums[7];
    jtr[2] += sums[8];
    return d.within + sums[9];
  }
  int asymptote() const override { return 0; }
  int rate() const override { return 1; }

  // For a fixed K the curve is the line mean = L∞ − L∞ e^(K t0) · e^(−K t), so
  // a grid over ln K with a weighted line at each value gives L∞ and t0; the
  // best K of the grid starts the fit. Beside it, curves spread over plausible
  // values guard against a false minimum near the first.
  std::vector<std::vector<double>> starts(const AgeTable& d) const override {
    std::vector<std::vector<double>> out;
    if (d.t.empty()) return out;
    const std::size_t n = d.t.size();
    const double t1 = d.t.front();
    // Σ w and Σ w·mean are the same for every K.
    double sw = 0, sy = 0;
    for (std::size_t a = 0; a < n; ++a) {
      sw += d.w[a];
      sy += d.w[a] * d.mean[a];
    }
    const double my = sy / sw;
    double best_rss = std::numeric_limits<double>::infinity();
    std::vector<double> best;
    // Each e^(−K (t − t1)) once per K: the three passes share them, and the
    // exponentials are most of a start's cost on ages read to the day.
    std::vector<double> x(kSideBySide * n);
    for (int i = 0; i < kGrid; i += kSideBySide) {
      const int m = std::min(kSideBySide, kGrid - i);
      double k[kSideBySide];
      for (int j = 0; j < m; ++j) {
        k[j] = std::exp(std::log(0.005) + (std::log(5.0) - std::log(0.005)) * (i + j) / 60.0);
        analysis::decay_exponentials(d.t.data(), n, k[j], t1, &x[static_cast<std::size_t>(j) * n]);
      }
      GridLine lines[kSideBySide];
      if (m == kSideBySide) {
        grid_lines<kSideBySide>(d, x.data(), sw, my, lines);
      } else {
        for (int j = 0; j < m; ++j) grid_lines<1>(d, &x[static_cast<std::size_t>(j) * n], sw, my, &lines[j]);
      }
      for (int j = 0; j < m; ++j) {
        const GridLine& l = lines[j];
        if (l.line && l.rss < best_rss) {
          best_rss = l.rss;
          best = {l.a0, k[j], t1 + std::log(-l.b / l.a0) / k[j]};
        }
      }
    }
    if (!best.empty() && std::all_of(best.begin(), best.end(), [](double v) { return std::isfinite(v); })) {
      out.push_back(best);
    }
    const double lmax = d.max_length > 0.0 ? d.max_length : 1.0;
    for (double f : {1.1, 2.0}) {
      for (double k : {0.1, 0.6}) out.push_back({f * lmax, k, k < 0.3 ? -1.0 : 0.0});
    }
    return out;
  }
};

}  // namespace

double CurveModel::accumulate(const AgeTable& d, const double* p, double* jtj, double* jtr) const {
  const int np = parameters();
  double g[kMaxParameters];
  double s = 0.0;
  for (std::size_t a = 0; a < d.t.size(); ++a) {
    const double r = d.mean[a] - curve(d.t[a], p, jtj ? g : nullptr);
    const double w = d.w[a];
    s += w * (r * r);
    if (jtj) {
      for (int i = 0; i < np; ++i) {
        const double wg = w * g[i];
        jtr[i] += wg * r;
        for (int k = 0; k <= i; ++k) jtj[i * np + k] += wg * g[k];
      }
    }
  }
  return d.within + s;
}

AgeTable age_table(const std::vector<double>& age, const std::vector<double>& length,
                   const std::vector<double>& weight) {
  std::vector<std::size_t> order;
  order.reserve(age.size());
  for (std::size_t i = 0; i < age.size(); ++i) {
    if (weight[i] > 0.0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return age[a] < age[b]; });
  AgeTable d;
  std::size_t i = 0;
  while (i < order.size()) {
    std::size_t j = i;
    double w = 0.0, wl = 0.0;
    for (; j < order.size() && age[order[j]] == age[order[i]]; ++j) {
      w += weight[order[j]];
      wl += weight[order[j]] * length[order[j]];
      d.max_length = std::max(d.max_length, length[order[j]]);
    }
    const double mean = wl / w;
    // Within-age sum of squares by two passes: no cancellation.
    for (std::size_t k = i; k < j; ++k) {
      const double r = length[order[k]] - mean;
      d.within += weight[order[k]] * (r * r);
    }
    d.t.push_back(age[order[i]]);
    d.w.push_back(w);
    d.mean.push_back(mean);
    d.n += w;
    i = j;
  }
  return d;
}

const CurveModel& von_bertalanffy() {
  static const VonBertalanffy model;
  return model;
}

namespace {

// Index of the first of these keys among the model's, or −1.
int key_index(const std::vector<std::string>& keys, std::initializer_list<const char*> wanted) {
  for (const char* w : wanted) {
    for (std::size_t j = 0; j < keys.size(); ++j) {
      if (keys[j] == w) return static_cast<int>(j);
    }
  }
  return -1;
}

class ModelCurve final : public CurveModel {
 public:
  explicit ModelCurve(std::shared_ptr<const models::GrowthCurve> c)
      : c_(std::move(c)), id_(c_->id()), keys_(c_->keys()), names_(c_->names()), positive_(c_->positive()) {
    asymptote_ = key_index(keys_, {"linf"});
    rate_ = key_index(keys_, {"k", "g"});
    if (id_ == "richards") shape_ = key_index(keys_, {"b"});
  }
  const char* key() const override { return id_.c_str(); }
  int parameters() const override { return static_cast<int>(keys_.size()); }
  const char* parameter_key(int j) const override { return keys_[static_cast<std::size_t>(j)].c_str(); }
  const char* parameter_name(int j) const override { return names_[static_cast<std::size_t>(j)].c_str(); }
  double curve(double t, const double* p, double* g) const override {
    const models::Params q = Eigen::Map<const Eigen::VectorXd>(p, parameters());
    if (g) {
      Eigen::Map<Eigen::VectorXd> out(g, parameters());
      c_->gradient(t, q, out);
    }
    return c_->length(t, q);
  }
  bool positive(int j) const override { return positive_[static_cast<std::size_t>(j)]; }
  int asymptote() const override { return asymptote_; }
  int rate() const override { return rate_; }
  bool several_basins() const override { return true; }
  std::optional<double> phi_prime(const double* p) const override {
    return models::phi_prime(*c_, Eigen::Map<const Eigen::VectorXd>(p, parameters()));
  }
  // The model's own start and its others, each with every parameter halved
  // and doubled beside it: sigmoid curves have false minima a single start
  // can fall into.
  std::vector<std::vector<double>> starts(const AgeTable& d) const override {
    std::vector<std::vector<double>> out;
    if (d.t.empty()) return out;
    const models::StartData data(age_means(d));
    std::vector<models::Params> seeds{c_->start(data)};
    for (const models::Params& o : c_->other_starts(data)) seeds.push_back(o);
    for (const models::Params& s : seeds) {
      if (!s.allFinite()) continue;
      out.emplace_back(s.data(), s.data() + s.size());
      for (Eigen::Index j = 0; j < s.size(); ++j) {
        for (double f : {0.5, 2.0}) {
          std::vector<double> q(s.data(), s.data() + s.size());
          q[static_cast<std::size_t>(j)] = s(j) != 0.0 ? s(j) * f : (f < 1.0 ? -1.0 : 1.0);
          out.push_back(std::move(q));
        }
      }
    }
    return out;
  }
  // The general loop with the parameters copied once, not once per age, and
  // NaN outside the model's domain so that the fit refuses the step.
  double accumulate(const AgeTable& d, const double* p, double* jtj, double* jtr) const override {
    const int np = parameters();
    const models::Params q = Eigen::Map<const Eigen::VectorXd>(p, np);
    if (!c_->invalid(q).empty() || (shape_ >= 0 && !(std::abs(q(shape_)) <= kLargestShape))) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    Eigen::VectorXd g(np);
    double s = 0.0;
    for (std::size_t a = 0; a < d.t.size(); ++a) {
      const double r = d.mean[a] - c_->length(d.t[a], q);
      const double w = d.w[a];
      s += w * (r * r);
      if (jtj) {
        c_->gradient(d.t[a], q, g);
        for (int i = 0; i < np; ++i) {
          const double wg = w * g(i);
          jtr[i] += wg * r;
          for (int k = 0; k <= i; ++k) jtj[i * np + k] += wg * g(k);
        }
      }
    }
    return d.within + s;
  }

 private:
  std::shared_ptr<const models::GrowthCurve> c_;
  std::string id_;
  std::vector<std::string> keys_, names_;
  std::vector<bool> positive_;
  int asymptote_ = -1, rate_ = -1;
  // Richards' (1 − e/b)^b loses a relative 1e-16·|b| to rounding: beyond
  // |b| = 1e6 it is Gompertz's curve plus noise, and a fit running off that
  // way would find false minima in the noise. There the group's curve is
  // not determined (the fit stops at the limit and does not converge).
  static constexpr double kLargestShape = 1e6;
  int shape_ = -1;
};

}  // namespace

models::AgeMeans age_means(const AgeTable& d) {
  models::AgeMeans out;
  for (std::size_t a = 0; a < d.t.size(); ++a) out.push_back({d.t[a], d.w[a], d.mean[a]});
  return out;
}

std::optional<double> CurveModel::phi_prime(const double* p) const {
  const int ai = asymptote(), ri = rate();
  if (ai >= 0 && ri >= 0 && p[ai] > 0.0 && p[ri] > 0.0) return std::log10(p[ri]) + 2.0 * std::log10(p[ai]);
  return std::nullopt;
}

std::shared_ptr<const CurveModel> adapt(std::shared_ptr<const models::GrowthCurve> curve) {
  return std::make_shared<const ModelCurve>(std::move(curve));
}

}  // namespace nalvi::groups
