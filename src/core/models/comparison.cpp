// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/comparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <boost/math/distributions/normal.hpp>

#include "core/data/failure.h"
#include "core/analysis/parallel.h"
#include "core/data/numtext.h"
#include "core/models/registry.h"

namespace nalvi::models {
namespace {

constexpr double kNoAveraging = 0.9;  // one model with more weight than this: averaging changes nothing

// Delta-method variance of the mean length at age t for a fit.
std::optional<Estimate> length_estimate(const ModelFit& f, double t) {
  const double v = f.curve->length(t, f.p);
  if (!std::isfinite(v)) return std::nullopt;
  Eigen::VectorXd g(f.p.size());
  f.curve->gradient(t, f.p, g);
  const double var = g.dot(f.cov * g);
  if (!std::isfinite(var)) return std::nullopt;
  return Estimate{0.0, v, std::max(var, 0.0)};
}

std::optional<Estimate> linf_estimate(const ModelFit& f) {
  for (const Derived& d : f.derived) {
    if (d.what == "linf" && d.value && d.se) return Estimate{0.0, *d.value, *d.se * *d.se};
  }
  return std::nullopt;
}

}  // namespace

Averaged model_average(const std::vector<Estimate>& estimates, double level) {
  Averaged a;
  double total = 0.0;
  for (const Estimate& e : estimates) total += e.weight;
  for (const Estimate& e : estimates) a.value += e.weight / total * e.value;
  for (const Estimate& e : estimates) {
    const double d = e.value - a.value;
    a.se += e.weight / total * std::sqrt(e.variance + d * d);
  }
  const double z = boost::math::quantile(boost::math::normal_distribution<double>(), 1.0 - (1.0 - level) / 2.0);
  a.lo = a.value - z * a.se;
  a.hi = a.value + z * a.se;
  return a;
}

Comparison compare_models(const analysis::Sample& sample, const std::vector<std::string>& ids,
                          const CurveSettings& settings, const FitOptions& options) {
  Comparison c;
  c.error = options.error == ErrorKind::Multiplicative ? "multiplicativo" : "aditivo";
  const analysis::GrowthModel grouped(sample);
  c.n = grouped.total_weight();
  for (const auto& a : grouped.ages()) c.observed_ages.push_back(a.t);
  // The data grouped once for every model; data no model can be fitted to
  // give every row the reason.
  std::optional<FitData> data;
  std::string refused;
  try {
    data.emplace(sample, options.error);
  } catch (const Failure& f) {
    refused = f.description();
  }
  c.rows.resize(ids.size());
  const int threads = options.bootstrap > 0 ? 1 : options.threads > 0 ? options.threads : hardware_threads();
  const auto fit_row = [&](std::size_t i) {
    const std::string& id = ids[i];
    FitOptions own = options;
    // Side by side with the other models, each fit keeps to its own thread.
    if (threads > 1) own.threads = 1;
    if (options.progress) {
      own.progress = [&options, i](int, int done, int total) { options.progress(static_cast<int>(i), done, total); };
    }
    ComparisonRow& row = c.rows[i];
    try {
      if (!data) throw Failure(refused);
      row.fit = fit_model(*data, id, settings, own);
    } catch (const Failure& f) {
      row.fit.id = id;
      row.fit.message = f.description();
    }
  };
  // Without a bootstrap (which has threads of its own) the models are fitted
  // side by side: each fit is independent of the others, so the table is the
  // same on any number of threads.
  std::vector<std::size_t> order(ids.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (threads > 1 && ids.size() > 1 && data) {
    // The shared starts first, side by side, so that no fit waits for one;
    // then the curves with most parameters, which take longest, so that the
    // last fit to end is a short one. A start that fails does so again in
    // the fit that asks for it, which gives the row its reason.
    const StartData& starts = data->starts();
    for_each_index(3, threads, [&](std::size_t i) {
      try {
        if (i == 0) starts.vb();
        if (i == 1) starts.logistic();
        if (i == 2) starts.gompertz();
      } catch (const Failure&) {
      }
    });
    std::vector<int> size(ids.size(), 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      try {
        size[i] = make_model(ids[i], settings, data->by_length().ages())->parameters();
      } catch (const Failure&) {
      }
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return size[a] > size[b]; });
  }
  for_each_index(ids.size(), threads, [&](std::size_t i) { fit_row(order[i]); });
  // Curves that repeat another parameterisation count once: the first asked.
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    const ModelFit& f = c.rows[i].fit;
    if (!f.curve || (f.curve->same_curve_as().empty() && f.id != "vb")) continue;
    const std::string family = f.id == "vb" ? "vb" : f.curve->same_curve_as();
    for (std::size_t j = 0; j < i; ++j) {
      const ModelFit& g = c.rows[j].fit;
      if (!g.curve || !c.rows[j].same_as.empty()) continue;
      const std::string other = g.id == "vb" ? "vb" : g.curve->same_curve_as();
      if (other == family) {
        c.rows[i].same_as = g.id;
        break;
      }
    }
  }
  double best = std::numeric_limits<double>::infinity();
  for (const ComparisonRow& r : c.rows) {
    if (r.fit.converged && r.fit.aicc) best = std::min(best, *r.fit.aicc);
  }
  double sum = 0.0;
  for (ComparisonRow& r : c.rows) {
    if (!r.fit.converged || !r.fit.aicc) continue;
    r.delta_aicc = *r.fit.aicc - best;
    if (r.same_as.empty()) sum += std::exp(-0.5 * *r.delta_aicc);
  }
  for (ComparisonRow& r : c.rows) {
    if (r.delta_aicc && r.same_as.empty() && sum > 0.0) r.weight = std::exp(-0.5 * *r.delta_aicc) / sum;
  }
  std::stable_sort(c.rows.begin(), c.rows.end(), [](const ComparisonRow& a, const ComparisonRow& b) {
    const double x = a.delta_aicc.value_or(std::numeric_limits<double>::infinity());
    const double y = b.delta_aicc.value_or(std::numeric_limits<double>::infinity());
    return x < y;
  });

  // Averaging over the weighted models.
  std::vector<const ComparisonRow*> weighted;
  for (const ComparisonRow& r : c.rows) {
    if (r.weight) weighted.push_back(&r);
  }
  if (weighted.empty()) {
    c.averaging.reason = "Ningún modelo tiene peso de Akaike (ninguno convergió con AICc definido).";
    return c;
  }
  for (const ComparisonRow* r : weighted) {
    if (*r->weight > kNoAveraging) {
      c.averaging.dominant = r->fit.id;
      c.averaging.reason = "El modelo " + r->fit.id + " tiene un peso de Akaike de " + format_fixed(*r->weight, 4) +
                           " (más de 0.9): promediar no hace falta; valen sus propios valores.";
      return c;
    }
  }
  c.averaging.done = true;
  std::vector<Estimate> linf;
  for (const ComparisonRow* r : weighted) {
    if (auto e = linf_estimate(r->fit)) {
      e->weight = *r->weight;
      linf.push_back(*e);
    }
  }
  if (!linf.empty()) c.averaging.linf = model_average(linf, options.level);
  std::vector<double> ages = c.observed_ages;
  ages.insert(ages.end(), options.ages.begin(), options.ages.end());
  for (double t : ages) {
    std::vector<Estimate> at;
    for (const ComparisonRow* r : weighted) {
      if (auto e = length_estimate(r->fit, t)) {
        e->weight = *r->weight;
        at.push_back(*e);
      }
    }
    if (at.empty()) continue;
    Averaged a = model_average(at, options.level);
    a.at = t;
    c.averaging.lengths.push_back(a);
  }
  return c;
}

}  // namespace nalvi::models
