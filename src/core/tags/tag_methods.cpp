// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/tag_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>
#include <numeric>

#include <Eigen/Dense>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/minima.hpp>

#include "core/analysis/fit_analysis.h"
#include "core/data/failure.h"

namespace nalvi::tags {
namespace {

constexpr int kMinimumRecords = 3;
constexpr int kRootBits = 40;

void require_records(const std::vector<TagRecord>& r, int at_least) {
  if (static_cast<int>(r.size()) < at_least) {
    throw Failure("Se necesitan al menos " + std::to_string(at_least) + " recapturas válidas; hay " +
                  std::to_string(r.size()) + ".");
  }
}

double t_quantile(int df, double level) {
  return boost::math::quantile(boost::math::students_t(df), 0.5 + level / 2.0);
}

Interval wald(double value, double se, double q) { return {value - q * se, value + q * se}; }

double mean(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void fill_residuals(TagFit& fit, const std::vector<TagRecord>& records) {
  fit.fitted.clear();
  fit.residuals.clear();
  for (const TagRecord& r : records) {
    const double e = vb_increment(fit.linf.value, fit.k.value, r.l1, r.dt);
    fit.fitted.push_back(e);
    fit.residuals.push_back(r.increment() - e);
  }
}

// Munro: K_i(L∞) = ln((L∞ − L1)/(L∞ − L2))/Δt; its coefficient of variation
// sd/mean (empty when the mean is not positive).
std::optional<double> munro_cv(const std::vector<TagRecord>& records, double linf, std::vector<double>* k_out) {
  std::vector<double> k;
  k.reserve(records.size());
  for (const TagRecord& r : records) k.push_back(std::log((linf - r.l1) / (linf - r.l2)) / r.dt);
  const double m = mean(k);
  double ss = 0.0;
  for (double x : k) ss += (x - m) * (x - m);
  if (k_out) *k_out = std::move(k);
  if (!(m > 0.0) || !std::isfinite(ss)) return std::nullopt;
  return std::sqrt(ss / static_cast<double>(records.size() - 1)) / m;
}

// f = 1 − e^(−x) and q = e^(−x), x ≥ 0, both to full relative precision from
// one exponential: the smaller of the two from the library, the other as 1
// minus it.
struct Decay {
  double f, q;
};
Decay decay(double x) {
  if (x < std::numbers::ln2) {
    const double f = -std::expm1(-x);
    return {f, 1.0 - f};
  }
  const double q = std::exp(-x);
  return {1.0 - q, q};
}

// Fabens: ΔL = (L∞ − L1)·f, f = 1 − e^(−K·Δt). For a fixed K the sum of squares
// is least at L∞(K) = Σ f·(ΔL + L1·f) / Σ f², so the fit is one search in K.
// Every pass over the records costs one exponential each, which is what the
// fit's time goes to: the f of the last K asked for are kept for the sum of
// squares that follows.
class FabensProfile {
 public:
  explicit FabensProfile(const std::vector<TagRecord>& records) : records_(records), f_(records.size()) {}
  const std::vector<TagRecord>& records() const { return records_; }
  double linf_at(double k) {
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const TagRecord& r = records_[i];
      const double f = -std::expm1(-k * r.dt);
      f_[i] = f;
      num += f * (r.increment() + r.l1 * f);
      den += f * f;
    }
    return num / den;
  }
  double ssq(double linf, double k) const {
    double s = 0.0;
    for (const TagRecord& r : records_) {
      const double e = r.increment() - (linf - r.l1) * -std::expm1(-k * r.dt);
      s += e * e;
    }
    return s;
  }
  double ssq_at(double k) {
    const double linf = linf_at(k);
    double s = 0.0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const TagRecord& r = records_[i];
      const double e = r.increment() - (linf - r.l1) * f_[i];
      s += e * e;
    }
    return s;
  }
  // The limit K → 0 with L∞·K = c fixed: ΔL = c·Δt, least at c = Σ ΔL·Δt / Σ Δt².
  double ssq_linear() const {
    double num = 0.0, den = 0.0;
    for (const TagRecord& r : records_) num += r.increment() * r.dt, den += r.dt * r.dt;
    const double c = num / den;
    double s = 0.0;
    for (const TagRecord& r : records_) s += (r.increment() - c * r.dt) * (r.increment() - c * r.dt);
    return s;
  }
  // The least S over K with L∞ fixed: Newton's method on dS/dK from `k_hint`,
  // else a search on a log grid around it. dS/dK = 2Σ e·e', d²S/dK² = 2Σ (e'² + e·e''),
  // e' = −(L∞ − L1)·Δt·q, e'' = (L∞ − L1)·Δt²·q, q = e^(−K·Δt). S is
  // stationary in K there, so a K good to 1e-9 gives S to its last digits:
  // the S of the pass that finds the step that small is the answer.
  std::pair<double, double> min_over_k(double linf, double k_hint) const {
    double k = k_hint;
    for (int it = 0; it < 50; ++it) {
      double d1 = 0.0, d2 = 0.0, s = 0.0;
      for (const TagRecord& r : records_) {
        const Decay x = decay(k * r.dt);
        const double a = linf - r.l1;
        const double e = r.increment() - a * x.f, e1 = -a * r.dt * x.q, e2 = a * r.dt * r.dt * x.q;
        s += e * e, d1 += e * e1, d2 += e1 * e1 + e * e2;
      }
      if (!(d2 > 0.0)) break;
      const double step = -d1 / d2;
      if (std::abs(step) <= 1e-9 * k) return {k, s};
      const double next = std::max(k + step, k / 4.0);
      if (!std::isfinite(next)) break;
      k = next;
    }
    const auto s = [&](double lk) { return ssq(linf, std::exp(lk)); };
    constexpr int kPoints = 61;
    const double lo = std::log(k_hint) - 12.0, hi = std::log(k_hint) + 12.0;
    int best = 0;
    double best_s = INFINITY;
    for (int j = 0; j < kPoints; ++j) {
      const double v = s(lo + (hi - lo) * j / (kPoints - 1));
      if (v < best_s) best_s = v, best = j;
    }
    const double step = (hi - lo) / (kPoints - 1);
    std::uintmax_t it = 200;
    const auto r = boost::math::tools::brent_find_minima(s, lo + (best - 1) * step, lo + (best + 1) * step, 52, it);
    return {std::exp(r.first), r.second};
  }

 private:
  const std::vector<TagRecord>& records_;
  std::vector<double> f_;
};

// Newton's method on S(L∞, K) with the exact Hessian, from a point already near
// the optimum, to reach it to the last digits. ∂e/∂L∞ = −f, ∂e/∂K = −(L∞ − L1)·Δt·q,
// ∂²e/∂L∞∂K = −Δt·q, ∂²e/∂K² = (L∞ − L1)·Δt²·q, with q = e^(−K·Δt).
void fabens_polish(const FabensProfile& p, double& linf, double& k) {
  // S, its gradient (halved) and Hessian (halved), in one pass.
  const auto derivatives = [&](double l, double kk, Eigen::Vector2d& g, Eigen::Matrix2d& h) {
    g.setZero();
    h.setZero();
    double s = 0.0;
    for (const TagRecord& r : p.records()) {
      const Decay x = decay(kk * r.dt);
      const double a = l - r.l1;
      const double e = r.increment() - a * x.f;
      const Eigen::Vector2d j(-x.f, -a * r.dt * x.q);
      s += e * e;
      g += e * j;
      h += j * j.transpose();
      h(0, 1) += e * -r.dt * x.q;
      h(1, 0) += e * -r.dt * x.q;
      h(1, 1) += e * a * r.dt * r.dt * x.q;
    }
    return s;
  };
  Eigen::Vector2d g;
  Eigen::Matrix2d h;
  double s = derivatives(linf, k, g, h);
  for (int it = 0; it < 20; ++it) {
    const Eigen::Vector2d step = h.ldlt().solve(-g);
    const double nl = linf + step(0), nk = k + step(1);
    if (!step.allFinite() || !(nk > 0.0)) return;
    Eigen::Vector2d ng;
    Eigen::Matrix2d nh;
    const double ns = derivatives(nl, nk, ng, nh);
    // Near the optimum S changes below its rounding, so a step counts as
    // progress when either S or the gradient (scaled by the step) falls.
    const bool lower = ns < s;
    const bool flatter =
        std::abs(ng(0) * step(0)) + std::abs(ng(1) * step(1)) < std::abs(g(0) * step(0)) + std::abs(g(1) * step(1));
    if (!lower && !flatter) return;
    linf = nl, k = nk, g = ng, h = nh, s = ns;
    if (std::abs(step(0)) <= 1e-15 * std::abs(linf) && std::abs(step(1)) <= 1e-15 * k) return;
  }
}

// One end of a profile interval, searched as the analysis searches its own.
template <class F>
std::optional<double> profile_end(F g, double centre, double se, double direction, bool positive) {
  return analysis::profile_end([&g](double v) -> std::optional<double> { return g(v); }, centre, se, positive,
                               direction, kRootBits)
      .value;
}

}  // namespace

const char* method_name(Method m) {
  switch (m) {
    case Method::GullandHolt:
      return "gulland-holt";
    case Method::Munro:
      return "munro";
    case Method::Fabens:
      return "fabens";
    case Method::Grotag:
      return "grotag";
  }
  return "";
}

std::optional<Method> method_named(const std::string& name) {
  for (Method m : {Method::GullandHolt, Method::Munro, Method::Fabens, Method::Grotag}) {
    if (name == method_name(m)) return m;
  }
  return std::nullopt;
}

double vb_increment(double linf, double k, double l1, double dt) { return (linf - l1) * -std::expm1(-k * dt); }

std::pair<double, double> default_reference_lengths(const std::vector<TagRecord>& records) {
  std::vector<double> l;
  for (const TagRecord& r : records) l.push_back(r.l1);
  std::sort(l.begin(), l.end());
  const auto quantile = [&](double p) {
    const double h = (static_cast<double>(l.size()) - 1.0) * p;
    const auto i = static_cast<std::size_t>(std::floor(h));
    const std::size_t j = std::min(i + 1, l.size() - 1);
    return l[i] + (h - static_cast<double>(i)) * (l[j] - l[i]);
  };
  return {quantile(0.2), quantile(0.8)};
}

// Gulland-Holt: ΔL/Δt = a + b·(L1 + L2)/2 by least squares; K = −b, L∞ = −a/b.
// The L∞ standard error by the delta method: ∂L∞/∂a = −1/b, ∂L∞/∂b = a/b².
TagFit gulland_holt(const std::vector<TagRecord>& records, double level) {
  require_records(records, kMinimumRecords);
  TagFit fit;
  fit.method = Method::GullandHolt;
  fit.n = static_cast<int>(records.size());
  fit.level = level;
  const auto n = static_cast<double>(records.size());
  double mx = 0.0, my = 0.0;
  for (const TagRecord& r : records) mx += (r.l1 + r.l2) / 2.0, my += r.increment() / r.dt;
  mx /= n, my /= n;
  double sxx = 0.0, sxy = 0.0, syy = 0.0;
  for (const TagRecord& r : records) {
    const double dx = (r.l1 + r.l2) / 2.0 - mx, dy = r.increment() / r.dt - my;
    sxx += dx * dx, sxy += dx * dy, syy += dy * dy;
  }
  if (!(sxx > 0.0)) throw Failure("Todas las tallas medias son iguales: no se puede ajustar la recta.");
  LineDetails line;
  line.slope = sxy / sxx;
  line.intercept = my - line.slope * mx;
  double rss = 0.0;
  for (const TagRecord& r : records) {
    const double e = r.increment() / r.dt - (line.intercept + line.slope * (r.l1 + r.l2) / 2.0);
    rss += e * e;
  }
  const double s2 = rss / (n - 2.0);
  line.se_slope = std::sqrt(s2 / sxx);
  line.se_intercept = std::sqrt(s2 * (1.0 / n + mx * mx / sxx));
  line.r2 = syy > 0.0 ? 1.0 - rss / syy : 1.0;
  fit.line = line;
  fit.converged = true;
  if (!(line.slope < 0.0)) {
    fit.message = "La pendiente no es negativa: la tasa de crecimiento no disminuye con la talla y no hay K ni L_inf.";
    return fit;
  }
  const double q = t_quantile(fit.n - 2, level);
  const double a = line.intercept, b = line.slope;
  const double cov_ab = -mx * s2 / sxx;
  const double var_linf = (line.se_intercept * line.se_intercept) / (b * b) +
                          2.0 * (-1.0 / b) * (a / (b * b)) * cov_ab +
                          (a * a / (b * b * b * b)) * line.se_slope * line.se_slope;
  fit.estimated = true;
  fit.k = {-b, line.se_slope, wald(-b, line.se_slope, q), {}};
  fit.linf.value = -a / b;
  fit.linf.se = std::sqrt(std::max(var_linf, 0.0));
  fit.linf.wald = wald(fit.linf.value, *fit.linf.se, q);
  fill_residuals(fit, records);
  return fit;
}

// Munro: the L∞ at which the K_i agree best (least coefficient of variation),
// searched on a grid over the range, then refined by Brent's method between
// the grid neighbours. K is the mean K_i there; its standard error
// sd(K_i)/√n treats L∞ as known.
TagFit munro(const std::vector<TagRecord>& records, MunroRange range, double level) {
  require_records(records, kMinimumRecords);
  TagFit fit;
  fit.method = Method::Munro;
  fit.n = static_cast<int>(records.size());
  fit.level = level;
  double lmax = 0.0;
  for (const TagRecord& r : records) lmax = std::max({lmax, r.l1, r.l2});
  MunroDetails d;
  d.range_lo = range.lo > 0.0 ? std::max(range.lo, lmax) : lmax;
  d.range_hi = range.hi > 0.0 ? range.hi : 3.0 * lmax;
  if (!(d.range_hi > d.range_lo)) throw Failure("El intervalo de L_inf debe quedar por encima de la talla máxima.");
  // Denser near the lower end, where the K_i change fastest.
  constexpr int kGrid = 100;
  const double width = d.range_hi - d.range_lo;
  const auto at = [&](int j) {
    const double u = static_cast<double>(j) / kGrid;
    return d.range_lo + width * u * u;
  };
  int best = -1;
  double best_cv = INFINITY;
  for (int j = 1; j <= kGrid; ++j) {
    const auto cv = munro_cv(records, at(j), nullptr);
    if (!cv) continue;
    d.linf_grid.push_back(at(j));
    d.cv_grid.push_back(*cv);
    if (*cv < best_cv) best_cv = *cv, best = j;
  }
  fit.converged = true;
  if (best < 0) {
    fit.message = "La media de los K_i no es positiva en ningún L_inf del intervalo: no hay crecimiento.";
    fit.munro = std::move(d);
    return fit;
  }
  if (best == kGrid) {
    fit.message = "El coeficiente de variación de los K_i sigue bajando al final del intervalo de L_inf (" +
                  std::to_string(static_cast<long>(d.range_hi)) + "): no hay mínimo; L_inf no queda determinado.";
    fit.munro = std::move(d);
    return fit;
  }
  const auto cv_at = [&](double linf) {
    const auto cv = munro_cv(records, linf, nullptr);
    return cv ? *cv : INFINITY;
  };
  std::uintmax_t it = 200;
  const auto m = boost::math::tools::brent_find_minima(cv_at, at(best - 1), at(best + 1), 52, it);
  d.cv = m.second;
  munro_cv(records, m.first, &d.k_i);
  const double kbar = mean(d.k_i);
  const double se = d.cv * kbar / std::sqrt(static_cast<double>(fit.n));
  fit.estimated = true;
  fit.linf.value = m.first;
  fit.k = {kbar, se, wald(kbar, se, t_quantile(fit.n - 1, level)), {}};
  fit.munro = std::move(d);
  fill_residuals(fit, records);
  return fit;
}

// Fabens: least squares on ΔL = (L∞ − L1)·(1 − e^(−K·Δt)). The profile S(K)
// is scanned on a log grid of K·median(Δt) from 1e-6 to 50; a least value at
// either end of the grid means that S has no finite optimum (L∞ runs away
// when K → 0, growth becomes linear in Δt; K runs away when growth is
// immediate). Standard errors as R's nls: Cov = s²·(JᵀJ)⁻¹, s² = S/(n − 2);
// profile ends where (S_θ − S)/s² = t²(n − 2, 1 − α/2), as R's confint.
TagFit fabens(const std::vector<TagRecord>& records, double level) {
  require_records(records, kMinimumRecords);
  TagFit fit;
  fit.method = Method::Fabens;
  fit.n = static_cast<int>(records.size());
  fit.level = level;
  FabensProfile p(records);
  std::vector<double> dts;
  for (const TagRecord& r : records) dts.push_back(r.dt);
  std::nth_element(dts.begin(), dts.begin() + static_cast<long>(dts.size() / 2), dts.end());
  const double scale = dts[dts.size() / 2];
  constexpr int kGrid = 100;
  const double lo = std::log(1e-6 / scale), hi = std::log(50.0 / scale);
  const double step = (hi - lo) / kGrid;
  int best = 0;
  double best_s = INFINITY;
  for (int j = 0; j <= kGrid; ++j) {
    const double s = p.ssq_at(std::exp(lo + step * j));
    if (s < best_s) best_s = s, best = j;
  }
  if (best == 0 || !(best_s < p.ssq_linear() * (1.0 - 1e-12))) {
    fit.message =
        "Los mínimos cuadrados de Fabens no tienen óptimo finito: la suma de cuadrados sigue bajando "
        "cuando L_inf crece sin límite y K tiende a 0 (el crecimiento de los datos es lineal en el tiempo). "
        "No hay estimación.";
    return fit;
  }
  if (best == kGrid) {
    fit.message =
        "Los mínimos cuadrados de Fabens no tienen óptimo finito: la suma de cuadrados sigue bajando "
        "cuando K crece sin límite. No hay estimación.";
    return fit;
  }
  std::uintmax_t it = 200;
  const auto m = boost::math::tools::brent_find_minima([&](double lk) { return p.ssq_at(std::exp(lk)); },
                                                       lo + step * (best - 1), lo + step * (best + 1), 52, it);
  double k = std::exp(m.first), linf = p.linf_at(k);
  fabens_polish(p, linf, k);
  fit.ssq = p.ssq(linf, k);
  fit.converged = true;
  if (fit.n < 3 || !(fit.ssq > 0.0)) {
    fit.estimated = true;
    fit.linf.value = linf, fit.k.value = k;
    fill_residuals(fit, records);
    fit.message = "El ajuste es exacto: no hay errores estándar.";
    return fit;
  }
  fit.s2 = fit.ssq / (fit.n - 2);
  Eigen::Matrix2d jtj = Eigen::Matrix2d::Zero();
  for (const TagRecord& r : records) {
    const Eigen::Vector2d j(-std::expm1(-k * r.dt), (linf - r.l1) * r.dt * std::exp(-k * r.dt));
    jtj += j * j.transpose();
  }
  const Eigen::Matrix2d cov = fit.s2 * jtj.inverse();
  const double q = t_quantile(fit.n - 2, level);
  fit.estimated = true;
  fit.linf.value = linf, fit.k.value = k;
  fit.linf.se = std::sqrt(cov(0, 0));
  fit.k.se = std::sqrt(cov(1, 1));
  fit.linf.wald = wald(linf, *fit.linf.se, q);
  fit.k.wald = wald(k, *fit.k.se, q);
  const double bound = q * q;
  const auto g_k = [&](double kv) { return (p.ssq_at(kv) - fit.ssq) / fit.s2 - bound; };
  fit.k.profile = {profile_end(g_k, k, *fit.k.se, -1.0, true), profile_end(g_k, k, *fit.k.se, 1.0, false)};
  // Along the L∞ profile K moves as −H_LK/H_KK ≈ −(JᵀJ)_LK/(JᵀJ)_KK per unit
  // of L∞. Newton's method for each L∞ starts from there (on a log scale, so
  // that K stays positive), from the optimum or from the profile's last point,
  // whichever is nearer: the search's points close in on the end, so the
  // start is then good to many digits and one or two steps do.
  const double log_k_slope = -jtj(0, 1) / (jtj(1, 1) * k);
  double last_linf = linf, last_k = k;
  const auto g_linf = [&](double lv) {
    const bool from_last = std::abs(lv - last_linf) < std::abs(lv - linf);
    const double l0 = from_last ? last_linf : linf, k0 = from_last ? last_k : k;
    const auto [kv, sv] = p.min_over_k(lv, k0 * std::exp(std::clamp(log_k_slope * (lv - l0), -4.0, 4.0)));
    last_linf = lv, last_k = kv;
    return (sv - fit.ssq) / fit.s2 - bound;
  };
  fit.linf.profile = {profile_end(g_linf, linf, *fit.linf.se, -1.0, true),
                      profile_end(g_linf, linf, *fit.linf.se, 1.0, false)};
  fill_residuals(fit, records);
  return fit;
}

}  // namespace nalvi::tags
