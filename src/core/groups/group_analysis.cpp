// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/groups/group_analysis.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <exception>
#include <functional>
#include <numeric>
#include <span>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "core/analysis/parallel.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/models/registry.h"

namespace nalvi::groups {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Differences of S below this relative size are below what the fits resolve
// (they stop at relative changes of 1e-12): a constraint that costs nothing
// gives χ² = 0 and p = 1, not rounding noise.
constexpr double kResolved = 1e-11;
constexpr double kStrongCorrelation = 0.9;

double chi2_sf(double x, int df) {
  if (!(x > 0.0)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(df), x));
}
double f_sf(double x, int df1, double df2) {
  if (!(x > 0.0)) return 1.0;
  return boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(df1, df2), x));
}
double t_quantile(double level, double df) {
  return boost::math::quantile(boost::math::students_t_distribution<double>(df), 1.0 - (1.0 - level) / 2.0);
}

std::string in_quotes(const std::string& name) { return "«" + name + "»"; }
std::string num(double x) { return text15(x); }
std::string fixed(double x, int decimals) { return format_fixed(x, decimals); }
// Three significant digits, for estimates in the reading.
std::string sig3(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 3);
  return std::string(buf, r.ptr);
}

// The variance-weighted change of the objective between two fits, relative
// to what the fits resolve.
bool lower(double a, double b, Variance v, double n) {
  return v == Variance::Common ? a < b * (1.0 - 1e-12) : a < b - 1e-12 * n;
}

// Estimates of one group from its own fit: S, the information JᵀJ, the
// variance s² on df degrees of freedom. The profile intervals are left empty
// for profile_pieces to fill.
GroupEstimate estimate_from(const CurveModel& model, const AgeTable& d, const Params& b, double ssq, bool converged,
                            double s2, double df, double level) {
  GroupEstimate e;
  const int np = model.parameters();
  e.b = b;
  e.ssq = ssq;
  e.s2 = s2;
  e.df = df;
  e.converged = converged;
  const JointProblem alone(model, {&d}, 0u, Variance::Common);
  JointFit f;
  f.params = {b};
  const std::optional<Eigen::MatrixXd> inv = scaled_inverse(alone.information(f));
  if (!inv) {
    e.problem = "los datos no determinan sus parámetros (la matriz del ajuste es singular)";
    return e;
  }
  const double q = df > 0.0 ? t_quantile(level, df) : 0.0;
  e.se.resize(static_cast<std::size_t>(np));
  e.correlation.assign(static_cast<std::size_t>(np), std::vector<double>(static_cast<std::size_t>(np)));
  for (int i = 0; i < np; ++i) {
    e.se[static_cast<std::size_t>(i)] = std::sqrt(std::max(s2 * (*inv)(i, i), 0.0));
    for (int j = 0; j < np; ++j) {
      e.correlation[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          i == j ? 1.0 : (*inv)(i, j) / std::sqrt((*inv)(i, i) * (*inv)(j, j));
    }
  }
  e.wald.resize(static_cast<std::size_t>(np));
  e.profile.resize(static_cast<std::size_t>(np));
  for (int j = 0; j < np; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    if (df > 0.0) e.wald[uj] = {b[uj] - q * e.se[uj], b[uj] + q * e.se[uj]};
  }
  e.determined = true;
  return e;
}

// Why a group's own fit gives no curve to compare, or "".
std::string undetermined(const CurveModel& model, const AgeTable& d, const JointFit& f, const GroupEstimate& e) {
  const int np = model.parameters();
  if (!f.finite) return "no se pudo ajustar su curva desde ningún valor inicial";
  if (!e.problem.empty()) return e.problem;
  if (!(f.total > 0.0)) return "su curva pasa exactamente por todas sus tallas: no queda error con que comparar";
  if (!f.converged) return "el ajuste de su curva no converge";
  const double span = d.t.back() - d.t.front();
  for (int j = 0; j < np; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    if (model.positive(j) && !(e.b[uj] > 0.0)) {
      return std::string("su curva no describe crecimiento (") + model.parameter_name(j) + " = " + num(e.b[uj]) + ")";
    }
    // A standard error a hundred times the value (or the age span, for an
    // age) leaves the parameter undetermined.
    const double scale = model.positive(j) ? std::abs(e.b[uj]) : std::max(span, 1e-300);
    if (!std::isfinite(e.se[uj]) || e.se[uj] > 100.0 * scale) {
      return std::string("sus datos no determinan ") + model.parameter_name(j) + " (error estándar " + num(e.se[uj]) +
             ")";
    }
  }
  return {};
}

// The observations of these groups as one.
AgeTable pooled_table(const std::vector<GroupData>& groups, const std::vector<int>& which) {
  GroupData all;
  for (int g : which) {
    const GroupData& d = groups[static_cast<std::size_t>(g)];
    all.age.insert(all.age.end(), d.age.begin(), d.age.end());
    all.length.insert(all.length.end(), d.length.begin(), d.length.end());
    all.weight.insert(all.weight.end(), d.weight.begin(), d.weight.end());
  }
  return age_table(all.age, all.length, all.weight);
}

struct Fitted {
  JointFit fit;
  bool done = false;
};

// Sharing a parameter can move a group's others to another basin. Starts
// for the model sharing `mask`: every group at each of the model's own
// starts for the pooled data; and the shared values taken from each group's
// own curve and from the pooled curve, each group's others first fitted to
// its own data with them held.
std::vector<std::vector<Params>> basin_starts(const CurveModel& model, const std::vector<const AgeTable*>& tables,
                                              unsigned mask, const std::vector<Params>& own, const Params& pooled,
                                              const std::vector<Params>& pooled_starts) {
  const int np = model.parameters();
  std::vector<std::vector<Params>> starts;
  for (const Params& p : pooled_starts) starts.emplace_back(tables.size(), p);
  std::vector<Params> held = own;
  if (!pooled.empty()) held.push_back(pooled);
  std::vector<bool> fixed(static_cast<std::size_t>(np));
  for (int j = 0; j < np; ++j) fixed[static_cast<std::size_t>(j)] = (mask & (1u << j)) != 0;
  for (const Params& c : held) {
    std::vector<Params> s = own;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const AgeTable& d = *tables[i];
      const JointProblem alone(model, {&d}, 0u, Variance::Common);
      std::vector<Params> tries = model.starts(d);
      tries.insert(tries.begin(), s[i]);
      JointFit best;
      for (Params p : tries) {
        for (int j = 0; j < np; ++j) {
          if (fixed[static_cast<std::size_t>(j)]) p[static_cast<std::size_t>(j)] = c[static_cast<std::size_t>(j)];
        }
        const JointFit f = alone.fit({p}, fixed);
        if (f.finite && (!best.finite || f.total < best.total)) best = f;
      }
      if (best.finite) s[i] = best.params[0];
    }
    starts.push_back(s);
  }
  return starts;
}

}  // namespace

std::string model_name(const CurveModel& model, unsigned shared) {
  const int np = model.parameters();
  if (shared == 0) return "General";
  if (shared == (1u << np) - 1) return "Curva común";
  std::vector<std::string> names;
  for (int j = 0; j < np; ++j) {
    if (shared & (1u << j)) names.emplace_back(model.parameter_name(j));
  }
  if (names.size() == 1) return names[0] + " común";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += names[i];
    if (i + 2 < names.size()) out += ", ";
    else if (i + 2 == names.size()) out += " y ";
  }
  return out + " comunes";
}

std::vector<double> holm(const std::vector<double>& p) {
  const std::size_t m = p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return p[a] < p[b]; });
  std::vector<double> out(m);
  double running = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    running = std::max(running, std::min(1.0, static_cast<double>(m - i) * p[order[i]]));
    out[order[i]] = running;
  }
  return out;
}

std::string p_text(double p) {
  if (p < 0.001) return "< 0.001";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::general, 3);
  return std::string(buf, r.ptr);
}

const GroupEstimate& GroupAnalysis::estimate(int g) const {
  return variance == Variance::Common ? pooled[static_cast<std::size_t>(g)] : strata[static_cast<std::size_t>(g)].fit;
}

std::shared_ptr<const CurveModel> group_curve(const std::string& id, const models::CurveSettings& settings,
                                              const std::vector<GroupData>& groups) {
  if (id == "vb") return {std::shared_ptr<void>(), &von_bertalanffy()};
  std::vector<int> every(groups.size());
  std::iota(every.begin(), every.end(), 0);
  return adapt(models::make_model(id, settings, age_means(pooled_table(groups, every))));
}

namespace {

// Threads pay for starting them from about this much work: rows for the
// tables' sorts, distinct ages for the fits. On less, with the threads left
// to the program (0), all is done on this one.
constexpr std::size_t kWorthThreads = 2000;

int threads_of(const GroupsOptions& o, std::size_t work) {
  if (o.threads > 0) return o.threads;
  return work < kWorthThreads ? 1 : hardware_threads();
}

std::size_t rows_of(const std::vector<GroupData>& groups) {
  std::size_t rows = 0;
  for (const GroupData& g : groups) rows += g.age.size();
  return rows;
}

using Pieces = std::vector<std::function<void()>>;

// A group's table and the starts of its fit (none with fewer distinct ages
// than the curve has parameters: then it cannot be fitted).
struct Alone {
  AgeTable table;
  std::vector<Params> starts;
};

std::size_t distinct_of(const std::vector<Alone>& groups) {
  std::size_t ages = 0;
  for (const Alone& g : groups) ages += g.table.t.size();
  return ages;
}

Alone alone_of(const CurveModel& model, const GroupData& g) {
  Alone a;
  a.table = age_table(g.age, g.length, g.weight);
  if (a.table.distinct() >= model.parameters()) a.starts = model.starts(a.table);
  return a;
}

// Every group alone fitted from every one of its starts, a piece each.
class StartFits {
 public:
  StartFits(const CurveModel& model, const std::vector<Alone>& groups) : model_(model), groups_(groups) {
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (std::size_t s = 0; s < groups[g].starts.size(); ++s) pieces_.emplace_back(g, s);
    }
    fits_.resize(pieces_.size());
  }
  std::size_t size() const { return pieces_.size(); }
  void run(std::size_t i) {
    const auto [g, s] = pieces_[i];
    const JointProblem alone(model_, {&groups_[g].table}, 0u, Variance::Common);
    fits_[i] = alone.fit({groups_[g].starts[s]});
  }
  // Group g's best fit, its starts taken in order. A converged fit before one
  // that stopped: where a curve runs off to a limit (Richards' b to ±∞)
  // rounding can leave a lower S at a point that is no minimum.
  JointFit best(std::size_t g) const {
    JointFit best;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const JointFit& f = fits_[i];
      if (pieces_[i].first == g && f.finite &&
          (!best.finite || (f.converged && !best.converged) || (f.converged == best.converged && f.total < best.total)))
        best = f;
    }
    return best;
  }

 private:
  const CurveModel& model_;
  const std::vector<Alone>& groups_;
  std::vector<std::pair<std::size_t, std::size_t>> pieces_;  // group, start
  std::vector<JointFit> fits_;
};

// A group alone from its best fit: its estimates and the measures of its fit.
Stratum stratum_of(const CurveModel& model, const GroupData& g, const AgeTable& d, const JointFit& best, double level) {
  const int np = model.parameters();
  Stratum s;
  s.name = g.name;
  s.n = d.n;
  if (d.distinct() < np) {
    s.fit.problem = "tiene menos de " + std::to_string(np) + " edades distintas: no se puede ajustar su curva";
    return s;
  }
  const double df = d.n - np;
  if (!best.finite) {
    s.fit.problem = "no se pudo ajustar su curva desde ningún valor inicial";
    return s;
  }
  s.fit =
      estimate_from(model, d, best.params[0], best.total, best.converged, df > 0 ? best.total / df : 0.0, df, level);
  const std::string why = undetermined(model, d, best, s.fit);
  if (!why.empty()) {
    s.fit.determined = false;
    s.fit.problem = why;
  }
  const double n = d.n;
  const double k = np + 1.0;
  if (df > 0.0) s.s = std::sqrt(best.total / df);
  if (best.total > 0.0 && n - k - 1.0 > 0.0) {
    const double aic = n * std::log(kTwoPi) + n * std::log(best.total / n) + n + 2.0 * k;
    s.aicc = aic + 2.0 * k * (k + 1.0) / (n - k - 1.0);
  }
  s.phi_prime = model.phi_prime(s.fit.b.data());
  // A curve the data do not determine has no measures worth showing.
  if (!s.fit.determined) s.s = s.aicc = s.phi_prime = std::nullopt;
  return s;
}

// The ends of an estimate's profile intervals, a piece each (the costliest
// part of the comparison), where estimate_from found its parameters
// determined and degrees of freedom are left.
void profile_pieces(const CurveModel& model, const AgeTable& d, GroupEstimate& e, double level, Pieces& out) {
  const int np = model.parameters();
  if (e.profile.size() != static_cast<std::size_t>(np) || !(e.df > 0.0)) return;
  const double q = t_quantile(level, e.df);
  for (int j = 0; j < np; ++j) {
    for (const double direction : {-1.0, 1.0}) {
      out.emplace_back([&model, &d, &e, q, j, direction] {
        const auto uj = static_cast<std::size_t>(j);
        std::optional<double>& end = direction < 0.0 ? e.profile[uj].lo : e.profile[uj].hi;
        end = profile_end(model, d, e.b, e.ssq, e.s2, e.se[uj], q, j, direction);
      });
    }
  }
}

}  // namespace

// Every group's table and starts, then every start's fit, then the profile
// ends: each step's pieces side by side.
std::vector<Stratum> analyse_strata(const std::vector<GroupData>& groups, const GroupsOptions& options) {
  const CurveModel& model = options.model ? *options.model : von_bertalanffy();
  std::vector<Alone> alone(groups.size());
  side_by_side(groups.size(), threads_of(options, rows_of(groups)),
               [&](std::size_t g) { alone[g] = alone_of(model, groups[g]); });
  const int threads = threads_of(options, distinct_of(alone));
  StartFits fits(model, alone);
  side_by_side(fits.size(), threads, [&](std::size_t i) { fits.run(i); });
  std::vector<Stratum> out;
  for (std::size_t g = 0; g < groups.size(); ++g)
    out.push_back(stratum_of(model, groups[g], alone[g].table, fits.best(g), options.level));
  if (options.profiles) {
    Pieces ends;
    for (std::size_t g = 0; g < groups.size(); ++g)
      profile_pieces(model, alone[g].table, out[g].fit, options.level, ends);
    side_by_side(ends.size(), threads, [&](std::size_t i) { ends[i](); });
  }
  return out;
}

GroupAnalysis analyse_groups(const std::vector<GroupData>& groups, const GroupsOptions& options) {
  if (!(options.level > 0.0 && options.level < 1.0)) {
    throw Failure("El nivel de confianza debe estar entre 0 y 1 (por ejemplo 0.95).");
  }
  if (groups.size() < 2) throw Failure("Hacen falta al menos dos grupos para compararlos.");
  const std::shared_ptr<const CurveModel> curve =
      options.model ? options.model : std::shared_ptr<const CurveModel>(std::shared_ptr<void>(), &von_bertalanffy());
  const CurveModel& model = *curve;
  const int np = model.parameters();
  const auto k_all = groups.size();
  GroupAnalysis a;
  a.model = model.key();
  a.curve = curve;
  for (int j = 0; j < np; ++j) {
    a.parameter_keys.emplace_back(model.parameter_key(j));
    a.parameter_names.emplace_back(model.parameter_name(j));
  }
  a.variance = options.variance;
  a.level = options.level;
  a.input = groups;

  // Each group's table and starts. Beside them the data of all groups pooled
  // with its starts, for the shared parameters' starts when every group takes
  // part, as they nearly always do (the longest piece, first). Every row is
  // sorted twice, in its group's table and in the pooled one.
  std::vector<Alone> alone(k_all);
  Alone everyone;
  std::vector<int> every(k_all);
  std::iota(every.begin(), every.end(), 0);
  const std::vector<std::exception_ptr> tables_thrown =
      run_pieces(k_all + 1, threads_of(options, 2 * rows_of(groups)), [&](std::size_t i) {
        if (i == 0) {
          everyone.table = pooled_table(groups, every);
          everyone.starts = model.starts(everyone.table);
        } else {
          alone[i - 1] = alone_of(model, groups[i - 1]);
        }
      });
  rethrow_first(std::span(tables_thrown).subspan(1));
  const int threads = threads_of(options, distinct_of(alone));
  for (std::size_t g = 0; g < k_all; ++g) {
    const GroupData& d = groups[g];
    a.names.push_back(d.name);
    a.data.push_back(alone[g].table);
    a.n.push_back(a.data.back().n);
    const bool counted = std::any_of(d.weight.begin(), d.weight.end(), [](double w) { return w > 1.0; });
    a.means_per_age.push_back(counted && a.data.back().distinct() == static_cast<int>(d.age.size()));
  }

  // Each group alone from every start, whether it has a curve at all; beside
  // them the pooled curve from its first start.
  StartFits own(model, alone);
  JointFit everyone_fit;
  const bool everyone_starts = !tables_thrown[0] && !everyone.starts.empty();
  const std::vector<std::exception_ptr> own_thrown = run_pieces(own.size() + 1, threads, [&](std::size_t i) {
    if (i > 0) {
      own.run(i - 1);
    } else if (everyone_starts) {
      const JointProblem one(model, {&everyone.table}, 0u, Variance::Common);
      everyone_fit = one.fit({everyone.starts.front()});
    }
  });
  rethrow_first(std::span(own_thrown).subspan(1));
  for (std::size_t g = 0; g < k_all; ++g)
    a.strata.push_back(stratum_of(model, groups[g], a.data[g], own.best(g), a.level));
  for (std::size_t g = 0; g < k_all; ++g) {
    if (a.strata[g].fit.determined) a.included.push_back(static_cast<int>(g));
  }
  if (a.included.size() < 2) {
    for (std::size_t g = 0; g < k_all; ++g) {
      if (!a.strata[g].fit.determined) {
        throw Failure("El grupo " + in_quotes(a.names[g]) + " " + a.strata[g].fit.problem +
                      (k_all == 2 ? "." : ": quedan menos de dos grupos que comparar."));
      }
    }
  }
  const int k = static_cast<int>(a.included.size());
  std::vector<const AgeTable*> tables;
  for (int g : a.included) {
    tables.push_back(&a.data[static_cast<std::size_t>(g)]);
    a.n_included += a.data[static_cast<std::size_t>(g)].n;
  }
  const double n = a.n_included;
  const int general_parameters = np * k;
  if (!(n > general_parameters)) {
    throw Failure("Hacen falta más de " + std::to_string(general_parameters) +
                  " observaciones en total para comparar los grupos.");
  }
  const Variance v = options.variance;

  // The models in order of how many parameters they share, so that every
  // model starts from the optima of the models it restricts.
  const unsigned count = 1u << np;
  std::vector<unsigned> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [](unsigned x, unsigned y) { return std::popcount(x) < std::popcount(y); });
  std::vector<Fitted> fits(count);
  std::vector<Params> general_start;
  for (int g : a.included) general_start.push_back(a.strata[static_cast<std::size_t>(g)].fit.b);

  // One curve for the pooled data, for the shared parameters' starts. Only a
  // start for them: the models' own multi-start follows, so the first start
  // of the list is enough here.
  Params pooled_start;
  std::vector<Params> pooled_starts;
  if (a.included.size() == k_all) {
    if (tables_thrown[0]) std::rethrow_exception(tables_thrown[0]);
    if (own_thrown[0]) std::rethrow_exception(own_thrown[0]);
    pooled_starts = std::move(everyone.starts);
    if (everyone_fit.finite) pooled_start = everyone_fit.params[0];
  } else {
    const AgeTable pooled = pooled_table(groups, a.included);
    const JointProblem one(model, {&pooled}, 0u, Variance::Common);
    pooled_starts = model.starts(pooled);
    if (!pooled_starts.empty()) {
      const JointFit f = one.fit({pooled_starts.front()});
      if (f.finite) pooled_start = f.params[0];
    }
  }

  const auto keep = [&](unsigned mask, const JointFit& f) {
    Fitted& slot = fits[mask];
    if (f.finite && (!slot.done || lower(f.objective, slot.fit.objective, v, n))) {
      slot.fit = f;
      slot.done = true;
      return true;
    }
    return false;
  };
  // The general model from the groups' own fits; every other model from the
  // optima of the models it restricts (a shared entry at the groups' weighted
  // mean), from the pooled curve, and from each group's values in turn.
  const auto starts_of = [&](unsigned mask) {
    std::vector<std::vector<Params>> starts;
    if (mask == 0) starts.push_back(general_start);
    for (int j = 0; j < np; ++j) {
      const unsigned parent = mask & ~(1u << j);
      if (parent != mask && fits[parent].done) starts.push_back(fits[parent].fit.params);
    }
    if (!pooled_start.empty() && mask != 0) {
      std::vector<Params> s = general_start;
      for (auto& p : s) {
        for (int j = 0; j < np; ++j) {
          if (mask & (1u << j)) p[static_cast<std::size_t>(j)] = pooled_start[static_cast<std::size_t>(j)];
        }
      }
      starts.push_back(s);
    }
    if (k <= 3 && mask != 0) {
      // Shared parameters at one group's values in turn.
      for (int from = 0; from < k; ++from) {
        std::vector<Params> s = general_start;
        for (auto& p : s) {
          for (int j = 0; j < np; ++j) {
            if (mask & (1u << j))
              p[static_cast<std::size_t>(j)] =
                  general_start[static_cast<std::size_t>(from)][static_cast<std::size_t>(j)];
          }
        }
        starts.push_back(s);
      }
    }
    if (mask != 0 && model.several_basins()) {
      for (auto& s : basin_starts(model, tables, mask, general_start, pooled_start, pooled_starts))
        starts.push_back(std::move(s));
    }
    return starts;
  };
  // A level's models (as many shared parameters) start from the level
  // before only: their starts side by side, then every start's fit, each
  // model's best kept in the order of its starts.
  std::vector<std::vector<unsigned>> levels(static_cast<std::size_t>(np) + 1);
  for (unsigned mask : order) levels[static_cast<std::size_t>(std::popcount(mask))].push_back(mask);
  for (const std::vector<unsigned>& level : levels) {
    std::vector<std::vector<std::vector<Params>>> starts(level.size());
    const std::vector<std::exception_ptr> starts_thrown =
        run_pieces(level.size(), threads, [&](std::size_t m) { starts[m] = starts_of(level[m]); });
    std::vector<std::pair<std::size_t, std::size_t>> pieces;  // model of the level, start
    for (std::size_t m = 0; m < level.size(); ++m) {
      for (std::size_t s = 0; s < starts[m].size(); ++s) pieces.emplace_back(m, s);
    }
    std::vector<JointFit> tried(pieces.size());
    const std::vector<std::exception_ptr> fits_thrown = run_pieces(pieces.size(), threads, [&](std::size_t i) {
      const auto [m, s] = pieces[i];
      tried[i] = JointProblem(model, tables, level[m], v).fit(starts[m][s]);
    });
    std::size_t i = 0;
    for (std::size_t m = 0; m < level.size(); ++m) {
      if (starts_thrown[m]) std::rethrow_exception(starts_thrown[m]);
      for (; i < pieces.size() && pieces[i].first == m; ++i) {
        if (fits_thrown[i]) std::rethrow_exception(fits_thrown[i]);
        keep(level[m], tried[i]);
      }
      if (!fits[level[m]].done) {
        throw Failure("No se pudo ajustar el modelo «" + model_name(model, level[m]) + "» desde ningún valor inicial.");
      }
    }
  }
  // A model that shares more can never fit better than one it restricts; if
  // it does, the wider fit stopped at a false minimum and is fitted again from
  // the narrower optimum, until the family is consistent.
  for (int pass = 0; pass < 4; ++pass) {
    bool improved = false;
    for (unsigned narrow : order) {
      for (unsigned wide = 0; wide < count; ++wide) {
        if (wide == narrow || (wide & narrow) != wide) continue;
        if (!lower(fits[narrow].fit.objective, fits[wide].fit.objective, v, n)) continue;
        const JointProblem problem(model, tables, wide, v);
        improved = keep(wide, problem.fit(fits[narrow].fit.params)) || improved;
      }
    }
    if (!improved) break;
  }

  // Statistics of every model (the standard errors once the information
  // matrices are in, below).
  a.models.resize(count);
  const Params none;
  for (unsigned mask = 0; mask < count; ++mask) {
    SharedModel& m = a.models[mask];
    const JointFit& f = fits[mask].fit;
    m.shared = mask;
    m.params.assign(k_all, none);
    m.se.assign(k_all, none);
    m.ssq.assign(k_all, 0.0);
    m.total = f.total;
    m.converged = f.converged;
    m.curve_parameters = JointLayout(k, np, mask).size;
    m.n_parameters = m.curve_parameters + (v == Variance::Common ? 1 : k);
    for (int i = 0; i < k; ++i) {
      const auto g = static_cast<std::size_t>(a.included[static_cast<std::size_t>(i)]);
      m.params[g] = f.params[static_cast<std::size_t>(i)];
      m.ssq[g] = f.ssq[static_cast<std::size_t>(i)];
    }
    if (v == Variance::Common) {
      m.loglik = -0.5 * n * (std::log(kTwoPi) + std::log(f.total / n) + 1.0);
    } else {
      m.loglik = 0.0;
      for (int i = 0; i < k; ++i) {
        const double ng = tables[static_cast<std::size_t>(i)]->n;
        m.loglik += -0.5 * ng * (std::log(kTwoPi) + std::log(f.ssq[static_cast<std::size_t>(i)] / ng) + 1.0);
      }
    }
    const double p = m.n_parameters;
    if (n - p - 1.0 > 0.0 && f.total > 0.0) {
      m.aicc = -2.0 * m.loglik + 2.0 * p + 2.0 * p * (p + 1.0) / (n - p - 1.0);
    }
  }
  double best_aicc = std::numeric_limits<double>::infinity();
  for (const SharedModel& m : a.models) {
    if (m.aicc) best_aicc = std::min(best_aicc, *m.aicc);
  }
  double sum = 0.0;
  for (const SharedModel& m : a.models) {
    if (m.aicc) sum += std::exp(-0.5 * (*m.aicc - best_aicc));
  }
  for (SharedModel& m : a.models) {
    if (m.aicc) m.weight = std::exp(-0.5 * (*m.aicc - best_aicc)) / sum;
  }

  // ω within Ω: with one variance χ² = N ln(S_ω / S_Ω), with one per group
  // χ² = Σ N_g ln(S_gω / S_gΩ).
  const auto lr = [&](const SharedModel& wide, const SharedModel& narrow) {
    LrTest t;
    t.df = wide.curve_parameters - narrow.curve_parameters;
    const double excess = narrow.total - wide.total;
    if (v == Variance::Common) {
      if (excess > kResolved * wide.total) t.chi2 = n * std::log1p(excess / wide.total);
    } else {
      // With one variance per group the narrower model may even have the
      // smaller total S; what it cannot have is the larger likelihood.
      for (int g : a.included) {
        const auto ug = static_cast<std::size_t>(g);
        t.chi2 += a.data[ug].n * std::log(narrow.ssq[ug] / wide.ssq[ug]);
      }
      if (!(t.chi2 > kResolved * n)) t.chi2 = 0.0;
    }
    t.p_chi2 = chi2_sf(t.chi2, t.df);
    if (v == Variance::Common) {
      const double df2 = n - wide.curve_parameters;
      t.f = excess > kResolved * wide.total ? (excess / t.df) / (wide.total / df2) : 0.0;
      t.p_f = f_sf(*t.f, t.df, df2);
    }
    return t;
  };
  for (unsigned mask = 1; mask < count; ++mask) a.models[mask].against_general = lr(a.models[0], a.models[mask]);
  for (unsigned wide : order) {
    for (unsigned narrow : order) {
      if (wide != narrow && (wide & narrow) == wide)
        a.nested.push_back({wide, narrow, lr(a.models[wide], a.models[narrow])});
    }
  }

  // Equal variances: the general model with one variance against one per
  // group (the same curves), k − 1 df.
  {
    const SharedModel& g = a.models[0];
    double chi2 = n * std::log(g.total / n);
    for (int i : a.included) {
      const auto ui = static_cast<std::size_t>(i);
      chi2 -= a.data[ui].n * std::log(g.ssq[ui] / a.data[ui].n);
    }
    a.equal_variances.df = k - 1;
    a.equal_variances.chi2 = chi2 > kResolved * n ? chi2 : 0.0;
    a.equal_variances.p_chi2 = chi2_sf(a.equal_variances.chi2, k - 1);
  }

  // Per-group estimates of the general model with the pooled variance: the
  // groups' curves are apart, so each group's covariance and profile involve
  // its own data only, with s² = S / (N − p k) on N − p k df.
  {
    const SharedModel& g = a.models[0];
    const double df = n - general_parameters;
    const double s2 = g.total / df;
    a.pooled.resize(k_all);
    for (std::size_t i = 0; i < k_all; ++i) {
      if (g.params[i].empty()) {
        a.pooled[i].problem = a.strata[i].fit.problem;
        continue;
      }
      a.pooled[i] = estimate_from(model, a.data[i], g.params[i], g.ssq[i], g.converged, s2, df, a.level);
      // The group alone may have been refitted from a better joint optimum.
      if (a.strata[i].fit.b != g.params[i]) {
        const double dfi = a.data[i].n - np;
        a.strata[i].fit = estimate_from(model, a.data[i], g.params[i], g.ssq[i], g.converged,
                                        dfi > 0 ? g.ssq[i] / dfi : 0.0, dfi, a.level);
      }
    }
  }

  // Pairs: the general model against the one where groups a and b share one
  // parameter; only those two groups' fits change.
  struct Pair {
    int parameter = 0;
    std::size_t gx = 0, gy = 0;
    std::vector<std::vector<Params>> starts;
    std::vector<JointFit> tried;
  };
  std::vector<Pair> pairs;
  if (k > 2 && options.pairwise) {
    for (int j = 0; j < np; ++j) {
      for (int x = 0; x < k; ++x) {
        for (int y = x + 1; y < k; ++y) {
          pairs.push_back({j,
                           static_cast<std::size_t>(a.included[static_cast<std::size_t>(x)]),
                           static_cast<std::size_t>(a.included[static_cast<std::size_t>(y)]),
                           {},
                           {}});
        }
      }
    }
  }
  const auto pair_starts = [&](Pair& pair) {
    const std::size_t j = static_cast<std::size_t>(pair.parameter);
    const Params& bx = a.models[0].params[pair.gx];
    const Params& by = a.models[0].params[pair.gy];
    for (const std::vector<Params>& s :
         {std::vector<Params>{bx, by}, std::vector<Params>{bx, bx}, std::vector<Params>{by, by}}) {
      std::vector<Params> start = s;
      start[0] = bx;
      start[1] = by;
      start[0][j] = s[0][j];
      start[1][j] = s[1][j];
      pair.starts.push_back(start);
    }
    if (model.several_basins()) {
      // As for the models of all groups (from the starts and the curve of
      // all groups pooled): the two curves sharing the parameter can lie
      // in other basins than their own.
      for (auto& s : basin_starts(model, {&a.data[pair.gx], &a.data[pair.gy]}, 1u << pair.parameter, {bx, by},
                                  pooled_start, pooled_starts))
        pair.starts.push_back(std::move(s));
    }
  };

  // Side by side: the profile ends of every estimate, each model's
  // information matrix and the pairs' starts.
  Pieces pieces;
  if (options.profiles) {
    for (std::size_t i = 0; i < k_all; ++i) {
      profile_pieces(model, a.data[i], a.strata[i].fit, a.level, pieces);
      profile_pieces(model, a.data[i], a.pooled[i], a.level, pieces);
    }
  }
  std::vector<Eigen::MatrixXd> information(count);
  for (unsigned mask = 0; mask < count; ++mask) {
    pieces.emplace_back(
        [&, mask] { information[mask] = JointProblem(model, tables, mask, v).information(fits[mask].fit); });
  }
  const std::size_t first_pair = pieces.size();
  for (Pair& pair : pairs) pieces.emplace_back([&] { pair_starts(pair); });
  const std::vector<std::exception_ptr> thrown =
      run_pieces(pieces.size(), threads, [&](std::size_t i) { pieces[i](); });
  rethrow_first(std::span(thrown).first(first_pair));

  for (unsigned mask = 0; mask < count; ++mask) {
    SharedModel& m = a.models[mask];
    if (const auto inv = scaled_inverse(information[mask])) {
      const double s2 = v == Variance::Common ? fits[mask].fit.total / (n - m.curve_parameters) : 1.0;
      const JointLayout layout(k, np, mask);
      for (int i = 0; i < k; ++i) {
        const auto g = static_cast<std::size_t>(a.included[static_cast<std::size_t>(i)]);
        Params se(static_cast<std::size_t>(np));
        for (int j = 0; j < np; ++j) {
          const int e = layout.at[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
          se[static_cast<std::size_t>(j)] = std::sqrt(std::max(s2 * (*inv)(e, e), 0.0));
        }
        m.se[g] = se;
      }
    }
  }

  if (!pairs.empty()) {
    // Every pair's fit from every start side by side; each pair's best kept in
    // the order of its starts.
    std::vector<std::pair<std::size_t, std::size_t>> tries;  // pair, start
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      pairs[p].tried.resize(pairs[p].starts.size());
      for (std::size_t s = 0; s < pairs[p].starts.size(); ++s) tries.emplace_back(p, s);
    }
    const std::vector<std::exception_ptr> tries_thrown = run_pieces(tries.size(), threads, [&](std::size_t i) {
      Pair& pair = pairs[tries[i].first];
      const JointProblem two(model, {&a.data[pair.gx], &a.data[pair.gy]}, 1u << pair.parameter, v);
      pair.tried[tries[i].second] = two.fit(pair.starts[tries[i].second]);
    });
    std::size_t i = 0;
    std::vector<PairTest> family;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const Pair& pair = pairs[p];
      if (thrown[first_pair + p]) std::rethrow_exception(thrown[first_pair + p]);
      JointFit best;
      for (; i < tries.size() && tries[i].first == p; ++i) {
        if (tries_thrown[i]) std::rethrow_exception(tries_thrown[i]);
        const JointFit& f = pair.tried[tries[i].second];
        if (f.finite && (!best.finite || lower(f.objective, best.objective, v, n))) best = f;
      }
      const std::size_t gx = pair.gx, gy = pair.gy;
      if (!best.finite) {
        throw Failure("No se pudo ajustar el modelo con " + std::string(model.parameter_name(pair.parameter)) +
                      " común a " + in_quotes(a.names[gx]) + " y " + in_quotes(a.names[gy]) + ".");
      }
      PairTest t;
      t.a = static_cast<int>(gx);
      t.b = static_cast<int>(gy);
      t.parameter = pair.parameter;
      const double sx = a.models[0].ssq[gx], sy = a.models[0].ssq[gy];
      const double excess = best.total - (sx + sy);
      if (v == Variance::Common) {
        if (excess > kResolved * a.models[0].total) t.chi2 = n * std::log1p(excess / a.models[0].total);
      } else {
        t.chi2 = a.data[gx].n * std::log(best.ssq[0] / sx) + a.data[gy].n * std::log(best.ssq[1] / sy);
        if (!(t.chi2 > kResolved * n)) t.chi2 = 0.0;
      }
      t.p = chi2_sf(t.chi2, 1);
      family.push_back(t);
      // Holm's adjustment within each parameter's comparisons.
      if (p + 1 == pairs.size() || pairs[p + 1].parameter != pair.parameter) {
        std::vector<double> ps;
        for (const PairTest& f : family) ps.push_back(f.p);
        const std::vector<double> adjusted = holm(ps);
        for (std::size_t f = 0; f < family.size(); ++f) {
          family[f].p_holm = adjusted[f];
          a.pairs.push_back(family[f]);
        }
        family.clear();
      }
    }
  }

  // Mean length of each curve over the ages every group was seen at (all
  // observed ages when they do not overlap), by Simpson's rule.
  {
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    double ulo = std::numeric_limits<double>::infinity(), uhi = -std::numeric_limits<double>::infinity();
    for (int g : a.included) {
      const AgeTable& d = a.data[static_cast<std::size_t>(g)];
      lo = std::max(lo, d.t.front());
      hi = std::min(hi, d.t.back());
      ulo = std::min(ulo, d.t.front());
      uhi = std::max(uhi, d.t.back());
    }
    if (!(lo < hi)) {
      lo = ulo;
      hi = uhi;
    }
    a.age_lo = lo;
    a.age_hi = hi;
    a.mean_length.assign(k_all, 0.0);
    constexpr int kSteps = 200;
    for (int g : a.included) {
      const Params& b = a.models[0].params[static_cast<std::size_t>(g)];
      double s = 0.0;
      for (int i = 0; i <= kSteps; ++i) {
        const double w = (i == 0 || i == kSteps) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        s += w * model.curve(lo + (hi - lo) * i / kSteps, b.data(), nullptr);
      }
      a.mean_length[static_cast<std::size_t>(g)] = hi > lo ? s / (3.0 * kSteps) : model.curve(lo, b.data(), nullptr);
    }
  }
  a.reading = reading_text(a);
  return a;
}

std::string reading_text(const GroupAnalysis& a) {
  const CurveModel& model = *a.curve;
  const int np = model.parameters();
  const bool common = a.variance == Variance::Common;
  const double alpha = 1.0 - a.level;
  const auto p_of = [&](const LrTest& t) { return common && t.p_f ? *t.p_f : t.p_chi2; };
  const auto p_phrase = [&](const LrTest& t) {
    const std::string p = p_text(p_of(t));
    return p.front() == '<' ? "p " + p : "p = " + p;
  };
  std::string out = "Al nivel de confianza " + num(a.level) +
                    (common ? " (prueba F, una varianza para todos los grupos): "
                            : " (razón de verosimilitud, una varianza por grupo): ");
  // The group with the largest and the smallest value of a quantity.
  const auto extremes = [&](auto value) {
    int hi = a.included.front(), lo = a.included.front();
    for (int g : a.included) {
      if (value(g) > value(hi)) hi = g;
      if (value(g) < value(lo)) lo = g;
    }
    return std::pair<int, int>(hi, lo);
  };
  const auto name = [&](int g) { return in_quotes(a.names[static_cast<std::size_t>(g)]); };
  const bool two = a.included.size() == 2;
  bool any_single = false;
  for (int j = 0; j < np; ++j) {
    const LrTest& t = *a.models[1u << j].against_general;
    const std::string pname = model.parameter_name(j);
    const auto [hi, lo] =
        extremes([&](int g) { return a.models[0].params[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)]; });
    const auto value = [&](int g) {
      return sig3(a.models[0].params[static_cast<std::size_t>(g)][static_cast<std::size_t>(j)]);
    };
    if (p_of(t) < alpha) {
      any_single = true;
      std::string what = j == model.asymptote() ? "alcanza una " + pname + " mayor"
                         : j == model.rate()    ? "crece con una " + pname + " mayor"
                                                : "tiene un " + pname + " mayor";
      if (two) {
        out += "el grupo " + name(hi) + " " + what + " que " + name(lo) + " (" + value(hi) + " frente a " + value(lo) +
               "; " + p_phrase(t) + "); ";
      } else {
        out += pname + " difiere entre los grupos (" + p_phrase(t) + "): la mayor es la de " + name(hi) + " (" +
               value(hi) + "), la menor la de " + name(lo) + " (" + value(lo) + "); ";
      }
    } else {
      out += pname + " no difiere (" + p_phrase(t) + "); ";
    }
  }
  const LrTest& all = *a.models[static_cast<std::size_t>(a.all_shared())].against_general;
  const bool curves_differ = p_of(all) < alpha;
  if (curves_differ) {
    out += "las curvas difieren (" + p_phrase(all) + ").";
  } else {
    out += std::string("una sola curva describe ") + (two ? "ambos grupos" : "todos los grupos") + " (" +
           p_phrase(all) + ").";
  }
  {
    const auto [hi, lo] = extremes([&](int g) { return a.mean_length[static_cast<std::size_t>(g)]; });
    out += " Entre las edades " + num(a.age_lo) + " y " + num(a.age_hi) + " la talla media de la curva es mayor en " +
           name(hi) + " (" + sig3(a.mean_length[static_cast<std::size_t>(hi)]) + ") que en " + name(lo) + " (" +
           sig3(a.mean_length[static_cast<std::size_t>(lo)]) + ").";
  }
  if (curves_differ && !any_single) {
    // Quote the strongest correlation between two parameters of one group.
    double strongest = 0.0;
    int group = a.included.front(), pi = 0, pj = 1;
    for (int g : a.included) {
      const GroupEstimate& e = a.estimate(g);
      for (int i = 0; i < np && !e.correlation.empty(); ++i) {
        for (int j = i + 1; j < np; ++j) {
          const double r = e.correlation[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
          if (std::abs(r) > std::abs(strongest)) {
            strongest = r;
            group = g;
            pi = i;
            pj = j;
          }
        }
      }
    }
    out += " Ningún parámetro difiere por sí solo, pero las curvas como un todo sí: los parámetros están " +
           std::string(std::abs(strongest) > kStrongCorrelation ? "muy " : "") +
           "correlacionados (r = " + fixed(strongest, 3) + " entre " + model.parameter_name(pi) + " y " +
           model.parameter_name(pj) + " en " + name(group) +
           "), así que cada uno por separado queda mal determinado y compartir uno solo apenas cuesta, "
           "mientras que la curva que forman juntos sí está bien determinada.";
  }
  {
    int best = 0;
    for (std::size_t m = 0; m < a.models.size(); ++m) {
      if (a.models[m].aicc && a.models[m].weight > a.models[static_cast<std::size_t>(best)].weight)
        best = static_cast<int>(m);
    }
    if (a.models[static_cast<std::size_t>(best)].aicc) {
      out += " Según el AICc el modelo preferido es «" + model_name(model, static_cast<unsigned>(best)) + "» (peso " +
             fixed(a.models[static_cast<std::size_t>(best)].weight, 3) + ").";
    }
  }
  {
    const LrTest& ev = a.equal_variances;
    const std::string p = p_text(ev.p_chi2);
    out += std::string(" Las varianzas de los grupos ") + (ev.p_chi2 < alpha ? "difieren" : "no difieren") + " (" +
           (p.front() == '<' ? "p " + p : "p = " + p) + ")" +
           (ev.p_chi2 < alpha && common ? ": conviene repetir la comparación con una varianza por grupo." : ".");
  }
  for (std::size_t g = 0; g < a.names.size(); ++g) {
    if (a.means_per_age[g]) {
      out += " Aviso: el grupo " + in_quotes(a.names[g]) +
             " parece de tallas medias por edad (una fila por edad con su número de peces): las pruebas suponen "
             "que todos los peces de una edad tenían la talla media, y sus valores p son demasiado pequeños; "
             "compare los archivos de peces individuales.";
    }
  }
  for (std::size_t g = 0; g < a.names.size(); ++g) {
    if (std::find(a.included.begin(), a.included.end(), static_cast<int>(g)) == a.included.end()) {
      out +=
          " Aviso: el grupo " + in_quotes(a.names[g]) + " queda fuera de las pruebas: " + a.strata[g].fit.problem + ".";
    }
  }
  for (const SharedModel& m : a.models) {
    if (!m.converged) {
      out +=
          " Aviso: el ajuste del modelo «" + model_name(model, m.shared) + "» no alcanzó el criterio de convergencia.";
    }
  }
  return out;
}

}  // namespace nalvi::groups
