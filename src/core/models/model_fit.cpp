// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/model_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/roots.hpp>

#include "core/analysis/parallel.h"
#include "core/data/failure.h"
#include "core/models/registry.h"

namespace nalvi::models {
namespace {

using analysis::GrowthModel;
using analysis::Interval;
using analysis::NormalEquations;

// Two valid minima whose S differ by at most this fraction of the one found earlier count as one;
// for example, S = 12.0 and S = 12.00000005 are the same minimum.
constexpr double kSameMinimum = 1e-8;  // relative difference of S between minima

// S of a curve on grouped data: the within-age part (constant) plus the
// weighted squared differences of the age means from the curve, on the
// length scale or on ln length. The normal equations are summed in arrays
// on the stack, unrolled for the usual numbers of parameters (a fit
// evaluates them thousands of times).
constexpr int kMostParameters = 8;

// Holds the between-age part of S, the lower triangle of J'WJ and J'Wr in fixed arrays of
// kMostParameters, so an evaluation allocates nothing.
struct Sums {
  double between = 0.0;
  double jtj[kMostParameters][kMostParameters] = {};
  double jtr[kMostParameters] = {};
};

// Adds one age's w r^2, w g g' (lower triangle) and w r g; N = np, or 0
// when np is only known at run time.
template <int N>
void add_age(Sums& s, int np, double w, double r, const double* g) {
  // A positive template N gives the loops a bound known when compiling, so they can be unrolled; N
  // = 0 falls back to the count np given at run time.
  const int n = N > 0 ? N : np;
  s.between += w * (r * r);
  const double wr = w * r;
  for (int i = 0; i < n; ++i) {
    const double wg = w * g[i];
    // Only the lower triangle (j <= i) is summed; evaluate copies it into both halves of the
    // symmetric matrix.
    for (int j = 0; j <= i; ++j) s.jtj[i][j] += wg * g[j];
    s.jtr[i] += wr * g[i];
  }
}

// Adapts a GrowthCurve to the minimiser on data grouped by age: S = within + Σ w (mean − f)²,
// where f is the curve's length, or its logarithm when log is set and the ages hold means of ln
// length.
class CurveLeastSquares final : public analysis::LeastSquaresModel {
 public:
  CurveLeastSquares(const GrowthCurve& curve, std::vector<GrowthModel::Age> ages, double within, bool log)
      : curve_(curve), ages_(std::move(ages)), within_(within), log_(log), np_(curve.parameters()) {
    // Sums and the gradient buffer hold at most kMostParameters entries, so a larger curve would
    // overflow them and is refused here.
    if (np_ > kMostParameters) throw std::logic_error("CurveLeastSquares: too many parameters");
  }
  int parameters() const override { return np_; }
  bool evaluate(const Eigen::VectorXd& p, NormalEquations& ne, bool with_jacobian) const override {
    // A parameter vector the curve rejects gives no S at all, so it cannot be reported as a
    // minimum.
    if (!curve_.invalid(p).empty()) return false;
    Sums s;
    if (!with_jacobian) {
      for (const auto& a : ages_) {
        const double f = curve_.length(a.t, p);
        // On the log scale a length at or below zero, or NaN, has no logarithm, so the whole
        // evaluation fails.
        if (log_ && !(f > 0.0)) return false;
        const double r = a.mean - (log_ ? std::log(f) : f);
        s.between += a.w * (r * r);
      }
    } else {
      bool ok = false;
      // Two to five parameters use the unrolled sums; any other count, up to kMostParameters,
      // takes the run-time loop.
      switch (np_) {
        case 2:
          ok = sum<2>(p, s);
          break;
        case 3:
          ok = sum<3>(p, s);
          break;
        case 4:
          ok = sum<4>(p, s);
          break;
        case 5:
          ok = sum<5>(p, s);
          break;
        default:
          ok = sum<0>(p, s);
          break;
      }
      if (!ok) return false;
      ne.jtj.resize(np_, np_);
      ne.jtr.resize(np_);
      for (int i = 0; i < np_; ++i) {
        // Mirrors each lower-triangle entry into both (i, j) and (j, i).
        for (int j = 0; j <= i; ++j) ne.jtj(i, j) = ne.jtj(j, i) = s.jtj[i][j];
        ne.jtr(i) = s.jtr[i];
      }
    }
    // Keeps the within-age constant apart from the part the parameters move: with within = 10 and
    // between = 2.5, ssq = 12.5, constant = 10 and movable = 2.5.
    ne.ssq = within_ + s.between;
    ne.constant = within_;
    ne.movable = s.between;
    // A non-finite S, for example from an overflowing exponential, counts as a failed evaluation.
    return std::isfinite(ne.ssq);
  }
  const std::vector<GrowthModel::Age>& ages() const { return ages_; }

 private:
  template <int N>
  bool sum(const Eigen::VectorXd& p, Sums& s) const {
    double g[kMostParameters];
    for (const auto& a : ages_) {
      const double f = curve_.length_gradient(a.t, p, g);
      if (log_) {
        if (!(f > 0.0)) return false;
        // Chain rule for the log scale: d ln f/dp = (df/dp) / f, so each gradient entry is divided
        // by f before it is summed.
        for (int i = 0; i < np_; ++i) g[i] /= f;
      }
      add_age<N>(s, np_, a.w, a.mean - (log_ ? std::log(f) : f), g);
    }
    return true;
  }

  const GrowthCurve& curve_;
  std::vector<GrowthModel::Age> ages_;
  double within_;
  bool log_;
  int np_;
};

// Starts around the model's own: each parameter halved and doubled (or moved
// by 1 when 0), so a minimum found from all of them is not an accident of one.
std::vector<Params> spread(const Params& s) {
  // The own start first, then 2 × parameters variants; a three-parameter start (100, 0.3, 0) gives
  // 7 starts, with the zero entry set to −1 and then 1.
  std::vector<Params> out = {s};
  for (Eigen::Index j = 0; j < s.size(); ++j) {
    for (double f : {0.5, 2.0}) {
      Params q = s;
      q(j) = s(j) != 0.0 ? s(j) * f : (f < 1.0 ? -1.0 : 1.0);
      out.push_back(q);
    }
  }
  return out;
}

// dq/dp by central differences, each step a small fraction of the
// parameter's standard error (or of its size when that is 0).
template <class F>
std::optional<Eigen::VectorXd> numeric_gradient(const F& q, const Params& p, const Eigen::VectorXd& se) {
  Eigen::VectorXd g(p.size());
  for (Eigen::Index j = 0; j < p.size(); ++j) {
    // The step is 1e-4 of the standard error; when that is zero or NaN it is 1e-6 of max(|p|, 1).
    // With se = 0.02 this gives h = 2e-6; with se = 0 and p = 50 it gives h = 5e-5.
    double h = 1e-4 * se(j);
    if (!(h > 0.0)) h = 1e-6 * std::max(std::abs(p(j)), 1.0);
    Params a = p, b = p;
    a(j) += h;
    b(j) -= h;
    const std::optional<double> qa = q(a), qb = q(b);
    // A quantity undefined on either side of the point has no gradient, and the caller then leaves
    // its standard error empty.
    if (!qa || !qb) return std::nullopt;
    g(j) = (*qa - *qb) / (2.0 * h);
  }
  if (!g.allFinite()) return std::nullopt;
  return g;
}

}  // namespace

double length_at(const GrowthCurve& c, const Params& p, double t) { return c.length(t, p); }

std::optional<double> age_at_length(const GrowthCurve& c, const Params& p, double l) {
  const std::optional<double> top = c.asymptote(p);
  // Only lengths strictly below the asymptote have an age; a curve without an asymptote gives
  // none.
  if (!top || !(l < *top)) return std::nullopt;
  // The curves rise: an age below (where the curve is defined) and one
  // above, by doubling steps away from age 0 in both directions.
  const auto f = [&](double t) { return c.length(t, p) - l; };
  std::optional<double> lo, hi;
  // Each round tries ages −step, step − 1 and step with step = 1, 2, 4, …, keeping the largest age
  // below l and the smallest above it. Step 1 tries −1, 0, 1 and step 2 tries −2, 1, 2. NaN values
  // fail both tests, so undefined ages are skipped.
  for (double step = 1.0; step < 1e6 && (!lo || !hi); step *= 2.0) {
    for (double t : {-step, step - 1.0, step}) {
      const double v = f(t);
      if (v < 0.0 && (!lo || t > *lo)) lo = t;
      if (v > 0.0 && (!hi || t < *hi)) hi = t;
    }
  }
  // The curves rise, so the root lies between an age below l and a later age above it; a reversed
  // pair is not a bracket.
  if (!lo || !hi || !(*lo < *hi)) return std::nullopt;
  std::uintmax_t iterations = 200;
  try {
    // TOMS 748 narrows the bracket to 50 bits within at most 200 iterations, and the midpoint of
    // the final bracket is the age. Its exceptions become an empty result.
    const auto r =
        boost::math::tools::toms748_solve(f, *lo, *hi, boost::math::tools::eps_tolerance<double>(50), iterations);
    const double t = 0.5 * (r.first + r.second);
    return std::isfinite(t) ? std::optional<double>(t) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<double> phi_prime(const GrowthCurve& c, const Params& p) {
  const std::optional<double> k = c.vb_k(p), linf = c.asymptote(p);
  // Both logarithms need K > 0 and L_inf > 0; a curve whose vb_k is empty, as in Gompertz and
  // logistic, has no φ′.
  if (!k || !linf || !(*k > 0.0 && *linf > 0.0)) return std::nullopt;
  return std::log10(*k) + 2.0 * std::log10(*linf);
}

std::optional<double> age_at_95(const GrowthCurve& c, const Params& p) {
  const std::optional<double> linf = c.asymptote(p);
  if (!linf || !(*linf > 0.0)) return std::nullopt;
  // For example, L_inf = 80 asks for the age at length 76.
  return age_at_length(c, p, 0.95 * *linf);
}

namespace {

// Additive error leaves the sample as it is and sum_log = 0. Multiplicative error replaces each
// length with its logarithm and sums w ln l, the Jacobian term the log-likelihood subtracts.
analysis::Sample on_fitted_scale(const analysis::Sample& sample, ErrorKind error, double& sum_log) {
  analysis::Sample out = sample;
  sum_log = 0.0;
  if (error != ErrorKind::Multiplicative) return out;
  for (analysis::Point& pt : out) {
    if (!(pt.l > 0.0)) throw Failure("El error multiplicativo necesita tallas positivas.");
    sum_log += pt.w * std::log(pt.l);
    pt.l = std::log(pt.l);
  }
  return out;
}

void check_level(const FitOptions& options) {
  if (!(options.level > 0.0 && options.level < 1.0)) throw Failure("El nivel de confianza debe estar entre 0 y 1.");
}

}  // namespace

FitData::FitData(const analysis::Sample& sample, ErrorKind error)
    : error_(error),
      fitted_sample_(on_fitted_scale(sample, error, sum_log_)),
      by_length_(sample),
      starts_(by_length_.ages()) {
  if (error == ErrorKind::Multiplicative) by_fitted_.emplace(fitted_sample_);
  // Raised as a Failure, so compare_models gives every row this reason.
  if (by_length_.ages().empty()) throw Failure("No hay observaciones con peso.");
}

ModelFit fit_model(const analysis::Sample& sample, const std::string& id, const CurveSettings& settings,
                   const FitOptions& options) {
  check_level(options);
  return fit_model(FitData(sample, options.error), id, settings, options);
}

ModelFit fit_model(const FitData& data, const std::string& id, const CurveSettings& settings,
                   const FitOptions& options) {
  check_level(options);
  // The data were put on the scale of one error kind; a mismatch is a logic_error, which the
  // Failure handlers in compare_models do not catch.
  if (options.error != data.error()) throw std::logic_error("fit_model: options.error is not the data's");
  const bool log = options.error == ErrorKind::Multiplicative;
  const analysis::Sample& fitted_sample = data.fitted_sample();
  const double sum_log = data.sum_log();  // sum w ln l: the Jacobian of the log transform
  const GrowthModel& by_length = data.by_length();
  const GrowthModel& by_fitted = data.by_fitted();

  ModelFit out;
  out.curve = make_model(id, settings, by_length.ages());
  const GrowthCurve& curve = *out.curve;
  out.id = curve.id();
  out.title = curve.title();
  out.keys = curve.keys();
  out.names = curve.names();
  out.error = log ? "multiplicativo" : "aditivo";
  const int np = curve.parameters();
  // The residual variance counts as one more parameter in AIC.
  out.k = np + 1;
  out.n = by_length.total_weight();
  // With fewer distinct ages than parameters the curve is not determined; for example, a
  // three-parameter curve on two ages is refused.
  if (static_cast<int>(by_length.ages().size()) < np) {
    throw Failure("El modelo " + out.id + " tiene " + std::to_string(np) + " parámetros y hay " +
                  std::to_string(by_length.ages().size()) + " edades distintas: la curva no queda determinada.");
  }
  if (!(out.n >= np + 1.0)) {
    throw Failure("El modelo " + out.id + " necesita al menos " + std::to_string(np + 1) + " observaciones.");
  }
  // Fitted on the fitted scale: ln length under multiplicative error.
  const CurveLeastSquares ls(curve, by_fitted.ages(), by_fitted.within(), log);

  // The optimum: the lowest converged valid minimum over the starts.
  const Params start = curve.start(data.starts());
  std::optional<analysis::Optimum> best;
  std::vector<double> minima;
  analysis::LmOptions lm;
  lm.max_iterations = 1000;  // four-parameter curves crawl along flat valleys
  lm.give_up = [&curve](const Eigen::VectorXd& p) { return curve.at_limit(p); };
  // With check_starts each start, and each of the curve's other starts, is spread into 2 ×
  // parameters + 1 starts.
  std::vector<Params> starts = options.check_starts ? spread(start) : std::vector<Params>{start};
  for (const Params& other : curve.other_starts(data.starts())) {
    const std::vector<Params> more = options.check_starts ? spread(other) : std::vector<Params>{other};
    starts.insert(starts.end(), more.begin(), more.end());
  }
  // Side by side; each fit depends on its start alone, and the results are
  // read in the starts' order.
  const int threads = options.threads > 0 ? options.threads : hardware_threads();
  const analysis::Box box = curve.box();
  const auto search = [&] {
    std::vector<analysis::Optimum> fits(starts.size());
    for_each_index(starts.size(), threads, [&](std::size_t i) {
      Params s = starts[i];
      // Each start is clamped into lm.box, which is empty on the first pass, so only the second
      // pass moves starts onto the range.
      for (std::size_t j = 0; j < lm.box.lower.size(); ++j) s(j) = std::max(s(j), lm.box.lower[j]);
      for (std::size_t j = 0; j < lm.box.upper.size(); ++j) s(j) = std::min(s(j), lm.box.upper[j]);
      fits[i] = analysis::minimize(ls, s, lm);
    });
    // The tallies are reset because search can run a second time.
    out.starts = out.starts_converged = 0;
    minima.clear();
    best.reset();
    for (const analysis::Optimum& o : fits) {
      ++out.starts;
      // Only a converged, finite and valid result counts as converged and can become the best.
      if (!o.converged || !o.params.allFinite() || !curve.invalid(o.params).empty()) continue;
      ++out.starts_converged;
      if (std::none_of(minima.begin(), minima.end(),
                       [&](double m) { return std::abs(o.ssq - m) <= kSameMinimum * m; })) {
        minima.push_back(o.ssq);
      }
      // A strict < keeps the earliest start on a tie, and results are read in start order, so the
      // choice does not depend on the thread count.
      if (!best || o.ssq < best->ssq) best = o;
    }
  };
  search();
  // The second pass runs only when the first found no valid minimum and the curve has bounds.
  if (!best && !box.empty()) {
    // No minimum inside the curve's range: the least squares may lie on its
    // edge (the seasonal curve's C = 1, the most seasonal growth the form
    // allows). Searched again with every step cut back to the range, a
    // minimum on the edge is found like any other.
    lm.box = box;
    search();
  }
  // This is also true when no minimum was found.
  out.same_minimum = minima.size() <= 1;
  if (!best) {
    out.message = "Ningún arranque llegó a un mínimo válido del modelo (" + std::to_string(out.starts) +
                  " arranques); el último motivo: " + [&] {
                    // The main start is refitted with default options only to name a reason; the
                    // result keeps the start as its parameters and stays unconverged.
                    const analysis::Optimum o = analysis::minimize(ls, start);
                    const std::string why = curve.invalid(o.params);
                    return why.empty() ? std::string("no convergió") : why;
                  }();
    out.p = start;
    return out;
  }
  out.p = best->params;
  out.ssq = best->ssq;
  const double n = out.n;
  const double dof = n - np;
  // The checks above ensure n ≥ np + 1, so dof is at least 1.
  out.s2 = out.ssq / dof;
  // With S = 0 the log-likelihood would be ln 0, so the fit stops here unconverged.
  if (!(out.ssq > 0.0)) {
    out.message = "El ajuste es perfecto (S = 0): la verosimilitud no es finita.";
    return out;
  }
  // loglik at the maximum-likelihood variance S/N; multiplicative on the
  // length scale: minus sum ln l.
  out.loglik = -0.5 * n * (std::log(2.0 * std::numbers::pi * out.ssq / n) + 1.0) - sum_log;
  out.aic = -2.0 * out.loglik + 2.0 * out.k;
  // AICc exists only when n > k + 1; n = 10 and k = 4 add 2·4·5/5 = 8 to AIC.
  if (n > out.k + 1.0) out.aicc = out.aic + 2.0 * out.k * (out.k + 1.0) / (n - out.k - 1.0);

  // Wald: Cov = s2 (J'WJ)^-1 on scaled columns.
  NormalEquations ne;
  if (!ls.evaluate(out.p, ne, true)) {
    out.message = "El ajuste no se puede evaluar en el óptimo.";
    return out;
  }
  // Returns nothing when J'WJ is singular.
  const std::optional<Eigen::MatrixXd> inverse = analysis::scaled_inverse(ne.jtj);
  if (!inverse) {
    out.message = "La matriz del ajuste es singular: los parámetros no quedan determinados por los datos.";
    return out;
  }
  out.cov = out.s2 * *inverse;
  // Negative variances from rounding are clipped to 0 before the square root.
  out.se = out.cov.diagonal().cwiseMax(0.0).cwiseSqrt();
  out.t_quantile = dof > 0.0 ? boost::math::quantile(boost::math::students_t_distribution<double>(dof),
                                                     1.0 - (1.0 - options.level) / 2.0)
                             : NAN;
  const std::vector<bool> positive = curve.positive();
  for (int j = 0; j < np; ++j) {
    out.wald.push_back({out.p(j) - out.t_quantile * out.se(j), out.p(j) + out.t_quantile * out.se(j), {}, {}});
  }
  if (options.profile) {
    out.profile =
        analysis::profile_intervals(ls, out.p, out.ssq, out.s2, out.se, out.t_quantile, positive, box, threads);
  } else {
    // Without profiles each parameter gets an empty interval marked not computable at both ends.
    out.profile.assign(static_cast<std::size_t>(np), {{}, {}, analysis::kNotComputable, analysis::kNotComputable});
  }
  // Set before the bootstrap and the derived quantities; it is cleared again at the end if any
  // reported value is not finite.
  out.converged = true;

  // Bootstrap: whole observations resampled, each refitted from the optimum.
  if (options.bootstrap > 0) {
    // Each resample is refitted from the optimum with default options, but within the same box as
    // the fit.
    const Params from = out.p;
    const analysis::Refit refit = [&](const std::vector<GrowthModel::Age>& ages,
                                      double within) -> std::optional<Eigen::VectorXd> {
      const CurveLeastSquares r(curve, ages, within, log);
      analysis::LmOptions again;
      again.box = lm.box;  // a fit on the range's edge is refitted within it
      const analysis::Optimum o = analysis::minimize(r, from, again);
      if (!o.converged || !curve.invalid(o.params).empty()) return std::nullopt;
      return o.params;
    };
    analysis::Progress progress;
    // Reported as model index 0; compare_models wraps progress so that it supplies its own row
    // index instead.
    if (options.progress) progress = [&options](int done, int total) { options.progress(0, done, total); };
    out.bootstrap = analysis::run_resamples(fitted_sample, options.bootstrap, options.seed, refit, options.threads,
                                            progress, options.cancel);
    // Percentile intervals are built only when the resamples allow one and the run was not
    // cancelled.
    if (!out.bootstrap->no_interval && !out.bootstrap->cancelled) {
      for (int j = 0; j < np; ++j) {
        std::vector<double> v;
        for (const auto& e : out.bootstrap->estimates) v.push_back(e(j));
        out.bootstrap_interval.push_back(analysis::percentile_interval(std::move(v), options.level));
      }
    }
  }

  // Derived quantities with the delta method and the bootstrap.
  const auto add = [&](const std::string& what, std::optional<double> at, const auto& q, const std::string& why_not) {
    // Each derived quantity gets its value, a delta-method standard error and Wald interval, a
    // profile interval when it is a parameter, and a bootstrap percentile interval; an undefined
    // value keeps only the reason.
    Derived d;
    d.what = what;
    d.at = at;
    d.value = q(out.p);
    if (!d.value) {
      d.reason = why_not;
      out.derived.push_back(d);
      return;
    }
    if (const auto g = numeric_gradient(q, out.p, out.se)) {
      // Delta method: var = g' Cov g, with g the central-difference gradient of the quantity.
      const double var = g->dot(out.cov * *g);
      d.se = std::sqrt(std::max(var, 0.0));
      d.wald = {*d.value - out.t_quantile * *d.se, *d.value + out.t_quantile * *d.se, {}, {}};
    }
    // A quantity that is a parameter has the parameter's profile interval.
    for (int j = 0; j < np; ++j) {
      // Only a quantity without an age whose name is a parameter key takes that profile;
      // Gompertz's "linf" does, while Francis, with keys l1 to l3, gives its linf none.
      if (out.keys[static_cast<std::size_t>(j)] == what && !at) d.profile = out.profile[static_cast<std::size_t>(j)];
    }
    // No interval and no reason means no profile was computed for it.
    if (d.profile.lo_reason.empty() && !d.profile.lo && !d.profile.hi) {
      d.profile.lo_reason = d.profile.hi_reason = analysis::kNotComputable;
    }
    if (out.bootstrap && !out.bootstrap->no_interval && !out.bootstrap->cancelled) {
      std::vector<double> v;
      for (const auto& e : out.bootstrap->estimates) {
        // Resamples where the quantity is undefined are dropped, so its interval can rest on fewer
        // estimates than the parameters'.
        if (const auto x = q(e)) v.push_back(*x);
      }
      d.bootstrap = analysis::percentile_interval(std::move(v), options.level);
    }
    out.derived.push_back(d);
  };
  const auto linf = [&](const Params& p) { return curve.asymptote(p); };
  const auto l0 = [&](const Params& p) -> std::optional<double> {
    const double v = curve.length(0.0, p);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  };
  out.linf = linf(out.p);
  out.l0 = l0(out.p);
  add("linf", std::nullopt, linf, "La curva no tiene asíntota.");
  add("l0", std::nullopt, l0, "La curva no está definida en la edad 0.");
  for (double a : options.ages) {
    add(
        "talla", a,
        [&](const Params& p) -> std::optional<double> {
          const double v = curve.length(a, p);
          return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
        },
        "La curva no está definida en esa edad.");
  }
  for (double l : options.lengths) {
    add(
        "edad", l, [&](const Params& p) { return age_at_length(curve, p, l); },
        "La talla está en la asíntota o más allá, o por debajo de la curva.");
  }
  add(
      "phi_prima", std::nullopt, [&](const Params& p) { return phi_prime(curve, p); },
      "φ′ se define para curvas de von Bertalanffy.");
  add(
      "t95", std::nullopt, [&](const Params& p) { return age_at_95(curve, p); },
      "La curva no tiene asíntota o no pasa por el 95 % de ella donde está definida.");

  // Mean residuals per age (on the fitted scale), the runs test and bands.
  out.age_residuals.reserve(by_fitted.ages().size());
  for (const auto& a : by_fitted.ages()) {
    const double f = curve.length(a.t, out.p);
    // Residuals are on the fitted scale: under multiplicative error the mean of ln l minus ln f.
    const double fitted = log ? std::log(f) : f;
    out.age_residuals.push_back({a.t, a.w, a.mean - fitted, fitted});
  }
  // The runs test is taken over the mean residuals in age order.
  out.runs = analysis::runs_test(out.age_residuals);
  out.band.reserve(by_length.ages().size());
  Eigen::VectorXd g(np);
  for (const auto& a : by_length.ages()) {
    analysis::BandPoint b;
    b.t = a.t;
    const double f = curve.length(a.t, out.p);
    curve.gradient(a.t, out.p, g);
    // On the log scale the gradient is of ln f, so it is divided by f.
    if (log) g /= f;
    const double v = std::max(g.dot(out.cov * g), 0.0);
    // The confidence band uses the variance of the fitted curve; the prediction band adds s2 for a
    // new observation. With v = 0.09 and s2 = 0.16 the half-widths are t·0.3 and t·0.5.
    const double ci = out.t_quantile * std::sqrt(v), pi = out.t_quantile * std::sqrt(v + out.s2);
    const double centre = log ? std::log(f) : f;
    // Under multiplicative error the ends are taken back with exp, so the bands are not symmetric
    // about f on the length scale.
    const auto back = [&](double x) { return log ? std::exp(x) : x; };
    b.l = f;
    b.ci_lo = back(centre - ci);
    b.ci_hi = back(centre + ci);
    b.pi_lo = back(centre - pi);
    b.pi_hi = back(centre + pi);
    out.band.push_back(b);
  }

  // Nothing non-finite is reported as a result.
  const auto finite = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  // Any non-finite result turns the fit unconverged with a message, while the computed values stay
  // in out.
  bool ok = out.p.allFinite() && out.se.allFinite() && out.cov.allFinite() && std::isfinite(out.aic) &&
            finite(out.aicc) && std::isfinite(out.loglik);
  for (const auto& b : out.band)
    ok = ok && std::isfinite(b.ci_lo) && std::isfinite(b.ci_hi) && std::isfinite(b.pi_lo) && std::isfinite(b.pi_hi);
  if (!ok) {
    out.converged = false;
    out.message = "El ajuste dio valores no finitos: los datos están fuera del alcance de la precisión doble.";
  }
  return out;
}

}  // namespace nalvi::models
