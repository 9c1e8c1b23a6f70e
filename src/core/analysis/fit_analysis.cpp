// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/analysis/fit_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <Eigen/LU>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "core/analysis/parallel.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/nonlinear/marquardt.h"
#include "core/nonlinear/report_sink.h"

namespace nalvi::analysis {
namespace {

// Two values of S count as the same minimum when they differ by at most this fraction of the
// reference S: 100 and 100.000001 differ by 1e-6 = 1e-8 × 100, so they are one. analyse also uses
// it as the margin by which a multi-start minimum must beat the chosen fit.
constexpr double kSameMinimum = 1e-8;  // relative difference of S
// A pair of parameters is flagged when the absolute value of their correlation is above this.
constexpr double kStrongCorrelation = 0.9;
// With double epsilon about 2.22e-16, 64 ulps is about 1.42e-14 of the fitted value: at a fitted
// length of 50, mean residuals up to about 7.1e-13 are treated as zero.
constexpr double kRoundingUlps = 64.0;  // a mean residual this many ulps of its fitted value is zero
// From this many rows (3 MB of the unchanged fit's copy) memory counts for
// more than the few milliseconds the comparison gains beside the other fits.
constexpr int kMarquardtAloneRows = 1 << 17;
// Indexed as the parameter vector is: 0 L_inf, 1 K, 2 t0.
const char* const kNames[3] = {"L_inf", "K", "t0"};

// Rows as "3, 5-9, 12".
std::string row_list(const std::vector<int>& rows) {
  std::string out;
  std::size_t i = 0;
  // Expects rows in ascending order, and the callers sort first. An empty list gives an empty
  // string.
  while (i < rows.size()) {
    // j walks to the end of a run of consecutive numbers: {3, 5, 6, 7, 8, 9, 12} gives "3, 5-9,
    // 12". A repeated number ends the run, so it is listed again.
    std::size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(rows[i]);
    if (j > i) out += "-" + std::to_string(rows[j]);
    i = j + 1;
  }
  return out;
}

std::string num(double x) { return text15(x); }
std::string fixed4(double x) { return format_fixed(x, 4); }

// One distinct age: its 1-based rows, their total weight w and the weighted mean length (0 when w
// is 0).
struct AgeRows {
  double age = 0.0;
  std::vector<int> rows;
  double w = 0.0;
  double mean = 0.0;
};

// Loaded rows grouped by age, in age order, with the mode's weights.
// Rows of equal age (compared with <, so -0 joins 0) keep their order; an
// age takes the value of its last row.
std::vector<AgeRows> rows_by_age(const Workspace& s, const std::vector<double>& weight) {
  // 1-based row numbers 1..n_datos; a negative row count gives no rows.
  std::vector<int> order(static_cast<std::size_t>(std::max(s.n_datos, 0)));
  std::iota(order.begin(), order.end(), 1);
  // Stable, so rows of equal age stay in file order and the group's rows come out in that order.
  std::stable_sort(order.begin(), order.end(), [&s](int a, int b) { return s.edad(a).num < s.edad(b).num; });
  std::vector<AgeRows> out;
  for (std::size_t i = 0; i < order.size();) {
    AgeRows a;
    const double first = s.edad(order[i]).num;
    // Since the order is ascending, a row joins the group while its age is not greater than the
    // group's first age, that is, while the two are equal under <.
    for (; i < order.size() && !(first < s.edad(order[i]).num); ++i) {
      // Assigned for every row, so the last row's age wins: a group of -0 then 0 has age 0.
      a.age = s.edad(order[i]).num;
      a.rows.push_back(order[i]);
    }
    double wl = 0.0;
    for (int r : a.rows) {
      // Rows are 1-based and the weights 0-based.
      a.w += weight[static_cast<std::size_t>(r - 1)];
      wl += weight[static_cast<std::size_t>(r - 1)] * s.talla(r).num;
    }
    // An age whose rows all weigh 0 gets mean 0; the decreasing-length check skips such ages.
    a.mean = a.w > 0.0 ? wl / a.w : 0.0;
    out.push_back(std::move(a));
  }
  return out;
}

// Weight 1 per row unweighted; weighted, each row's count of copies as observaciones gives it in
// weighted mode.
std::vector<double> row_weights(const Workspace& s, bool weighted) {
  std::vector<double> w(static_cast<std::size_t>(std::max<int>(s.n_datos, 0)), 1.0);
  if (weighted) {
    const std::vector<Observacion> obs = observaciones(s, Modo::Ponderado);
    for (std::size_t i = 0; i < obs.size(); ++i) w[i] = static_cast<double>(obs[i].copias);
  }
  return w;
}

void require_frequencies(const Workspace& s, bool weighted) {
  // Run first by make_sample, check_data and analyse, so all three fail with the same text before
  // doing any work.
  if (weighted && s.n_frec == 0) {
    throw Failure("El archivo no tiene columna de frecuencias: el análisis ponderado no es posible.");
  }
}

// ran is set even when the fit fails. A Failure becomes message with ok left false, and any other
// exception propagates. The fit's report text is written to a local sink and dropped.
MarquardtSummary run_marquardt(const Workspace& s, bool weighted, const Vec3& start) {
  MarquardtSummary m;
  m.ran = true;
  StringSink report;
  try {
    const ResultadoMarquardt r =
        ajuste_marquardt(s, weighted ? Modo::Ponderado : Modo::NoPonderado, start(0), start(1), start(2), report);
    m.ok = true;
    m.b = Vec3(r.b[0], r.b[1], r.b[2]);
    m.ssq = r.ssq;
    m.converged = !r.interrumpido;
  } catch (const Failure& f) {
    m.message = f.description();
  }
  return m;
}

// The fits from `starts`, in their order, worked out side by side: each is
// a function of its start alone, so the order they finish in changes nothing.
std::vector<Optimum> fits_from(const GrowthModel& model, const std::vector<Vec3>& starts, int threads) {
  // Sized first so that each task writes only its own slot and nothing is shared between tasks.
  std::vector<Optimum> fits(starts.size());
  for_each_index(starts.size(), threads, [&](std::size_t i) { fits[i] = fit_growth(model, starts[i]); });
  return fits;
}

// Groups the converged fits with positive L_inf and K into distinct minima by S. Each minimum
// keeps the parameters of the first fit that reached it and counts the rest. Example: S 10.0, then
// 10.00000005 (difference 5e-8 ≤ 1e-7) joins it, then 10.1 opens a second minimum.
MultiStart multi_start(const std::vector<Optimum>& fits) {
  MultiStart ms;
  ms.starts = static_cast<int>(fits.size());
  for (const Optimum& o : fits) {
    // A limit with K or L_inf at or below 0 describes no growth: not a minimum
    // worth reporting.
    if (!o.converged || !o.params.allFinite() || !(o.params(0) > 0.0 && o.params(1) > 0.0)) continue;
    ++ms.converged;
    bool placed = false;
    for (Minimum& m : ms.minima) {
      // Compared with the stored minimum's S, and the first minimum that matches takes the fit.
      if (std::abs(o.ssq - m.ssq) <= kSameMinimum * m.ssq) {
        ++m.count;
        placed = true;
        break;
      }
    }
    if (!placed) ms.minima.push_back({o.params.head<3>(), o.ssq, 1});
  }
  // Stable, so minima with equal S keep the order they were found in.
  std::stable_sort(ms.minima.begin(), ms.minima.end(),
                   [](const Minimum& a, const Minimum& b) { return a.ssq < b.ssq; });
  // Also true when no fit converged and there are no minima.
  ms.same_minimum = ms.minima.size() <= 1;
  return ms;
}

// Starts spread over plausible values: L_inf 0.5 to 3 times the largest
// length, K 0.02 to 2, t0 -5 to 1.
std::vector<Vec3> spread_starts(double largest) {
  // 4 × 3 × 3 = 36 starts. With a largest length of 40, L_inf takes 20, 40, 80 and 120.
  std::vector<Vec3> out;
  for (double f : {0.5, 1.0, 2.0, 3.0}) {
    for (double k : {0.02, 0.2, 2.0}) {
      for (double t0 : {-5.0, -2.0, 1.0}) out.emplace_back(f * largest, k, t0);
    }
  }
  return out;
}

}  // namespace

RunsTest runs_test(const std::vector<AgeResidual>& ages) {
  RunsTest rt;
  // 0 matches no sign, so the first counted residual opens run 1. Signs + + - + give 3 runs, 3
  // positive and 1 negative.
  int previous = 0;
  for (const AgeResidual& a : ages) {
    // A curve through the mean of an age leaves a residual of rounding noise
    // only: its sign means nothing.
    if (std::abs(a.mean) <= kRoundingUlps * std::numeric_limits<double>::epsilon() * std::abs(a.fitted)) continue;
    const int sign = a.mean > 0.0 ? 1 : -1;
    if (sign > 0) ++rt.positive;
    else ++rt.negative;
    if (sign != previous) ++rt.runs;
    previous = sign;
  }
  const double n1 = rt.positive, n2 = rt.negative, n = n1 + n2;
  // runs is reset so that a single counted residual reports no runs.
  if (n1 + n2 < 2) {
    rt.runs = 0;
    rt.reading =
        "No aplicable: menos de dos residuos medios por edad son distintos de cero (la curva pasa por las "
        "medias de las edades).";
    return rt;
  }
  if (n1 == 0 || n2 == 0) {
    rt.reading = "Todos los residuos medios por edad tienen el mismo signo: la prueba de rachas no se puede hacer.";
    return rt;
  }
  // Expected number of runs and its variance. With n1 = 3, n2 = 1, n = 4: mean = 6/4 + 1 = 2.5,
  // var = 2·3·(6 − 4)/(16·3) = 0.25, so 3 runs give z = 0.5/0.5 = 1.
  const double mean = 2.0 * n1 * n2 / n + 1.0;
  const double var = 2.0 * n1 * n2 * (2.0 * n1 * n2 - n) / (n * n * (n - 1.0));
  // n1 = n2 = 1 gives var = 2·(2 − 2)/4 = 0; the negation also catches NaN.
  if (!(var > 0.0)) {
    rt.reading = "Hay muy pocas edades para la prueba de rachas.";
    return rt;
  }
  const double z = (rt.runs - mean) / std::sqrt(var);
  // Two-sided p = 2Φ(−|z|): z = 1 gives about 0.317.
  const double p = 2.0 * boost::math::cdf(boost::math::normal_distribution<double>(), -std::abs(z));
  rt.z = z;
  rt.p = p;
  const std::string pt = " (p = " + fixed4(p) + ")";
  // Significant with negative z means fewer runs than expected; with positive z, more.
  if (p < 0.05 && z < 0.0) {
    rt.reading =
        "Pocas rachas" + pt +
        ": los residuos medios por edad van en bloques del mismo signo; la forma de la curva no sigue a los datos.";
  } else if (p < 0.05) {
    rt.reading = "Demasiadas rachas" + pt + ": los residuos medios por edad alternan de signo más de lo esperado.";
  } else {
    rt.reading = "Las rachas no indican falta de ajuste" + pt + ".";
  }
  return rt;
}

BandPoint BandModel::at(double t) const {
  BandPoint p;
  p.t = t;
  p.l = vb_length(t, b);
  const Vec3 g = vb_gradient(t, b);
  // Clamped at 0 so that rounding cannot leave a slightly negative variance under the square root.
  const double v = std::max(g.dot(cov * g), 0.0);
  const double ci = quantile * std::sqrt(v);
  // The prediction band adds the residual variance s2 to the variance of the curve.
  const double pi = quantile * std::sqrt(v + s2);
  p.ci_lo = p.l - ci;
  p.ci_hi = p.l + ci;
  p.pi_lo = p.l - pi;
  p.pi_hi = p.l + pi;
  return p;
}

Sample make_sample(const Workspace& s, bool weighted) {
  require_frequencies(s, weighted);
  const std::vector<double> w = row_weights(s, weighted);
  Sample out;
  // Reserves exactly the number of rows that will be kept, so the sample is allocated once.
  out.reserve(static_cast<std::size_t>(std::count_if(w.begin(), w.end(), [](double x) { return x > 0.0; })));
  for (int i = 1; i <= s.n_datos; ++i) {
    const double wi = w[static_cast<std::size_t>(i - 1)];
    // Rows of weight 0 (weighted rows with frequency below 1) are left out of the sample.
    if (wi > 0.0) out.push_back({s.edad(i).num, s.talla(i).num, wi});
  }
  return out;
}

std::vector<DataCheck> check_data(const Workspace& s, bool weighted) {
  require_frequencies(s, weighted);
  std::vector<DataCheck> out;
  const std::vector<double> w = row_weights(s, weighted);
  const std::vector<AgeRows> ages = rows_by_age(s, w);
  // Every row, for the checks that name them all: made only when one does.
  const auto all = [&s] {
    std::vector<int> rows(static_cast<std::size_t>(std::max(s.n_datos, 0)));
    std::iota(rows.begin(), rows.end(), 1);
    return rows;
  };

  // Also reports a file with no ages at all.
  if (ages.size() < 3) {
    out.push_back({"pocas_edades",
                   "Hay " + std::to_string(ages.size()) +
                       " edades distintas, menos de 3: la curva de crecimiento no queda determinada.",
                   all()});
  }
  std::vector<int> repeated;
  for (const AgeRows& a : ages) {
    // Every row of every age that has more than one row, sorted below for row_list.
    if (a.rows.size() > 1) repeated.insert(repeated.end(), a.rows.begin(), a.rows.end());
  }
  std::sort(repeated.begin(), repeated.end());
  if (!repeated.empty()) {
    out.push_back({"edades_repetidas",
                   "Hay edades repetidas (filas " + row_list(repeated) +
                       "): Ford-Walford, Gulland y Gulland-Holt emparejan filas sucesivas, no edades sucesivas, "
                       "así que con peces individuales sus resultados significan poco.",
                   repeated});
  }
  std::vector<int> gaps;
  for (std::size_t k = 1; k < ages.size(); ++k) {
    // Steps are compared exactly, so any difference other than exactly 1.0 counts. For ages 1, 2,
    // 4, the first row of age 4 is reported.
    if (ages[k].age - ages[k - 1].age != 1.0) gaps.push_back(ages[k].rows.front());
  }
  if (!gaps.empty()) {
    out.push_back({"saltos_edad",
                   "Entre edades distintas sucesivas hay pasos distintos de 1 (filas " + row_list(gaps) +
                       "): Ford-Walford, Gulland y Gulland-Holt suponen un paso de 1.",
                   gaps});
  }
  // The guard avoids reading an empty age list.
  if (!ages.empty() && ages.front().age > 2.0) {
    out.push_back({"edad_minima",
                   "La edad más pequeña es " + num(ages.front().age) +
                       ", mayor que 2: t0 es una extrapolación lejos de los datos.",
                   ages.front().rows});
  }
  // The final run of decreasing mean lengths among the oldest ages.
  std::vector<const AgeRows*> weighed;
  for (const AgeRows& a : ages) {
    if (a.w > 0.0) weighed.push_back(&a);
  }
  // first walks back from the end while each mean is below the one before. Means 10, 20, 30, 28,
  // 25 stop at first = 3, and the rows reported go from index 2 (the peak, 30) to the end.
  std::size_t first = weighed.size();
  while (first >= 2 && weighed[first - 1]->mean < weighed[first - 2]->mean) --first;
  // first equal to the size means the last mean is not below the one before it, so there is
  // nothing to report.
  if (first < weighed.size() && weighed.size() >= 2) {
    std::vector<int> rows;
    std::string list;
    for (std::size_t k = first - 1; k < weighed.size(); ++k) {
      rows.insert(rows.end(), weighed[k]->rows.begin(), weighed[k]->rows.end());
      list += (list.empty() ? "" : ", ") + num(weighed[k]->age);
    }
    std::sort(rows.begin(), rows.end());
    out.push_back({"talla_decreciente",
                   "La talla media disminuye en las edades mayores (edades " + list + ", filas " + row_list(rows) +
                       "): la curva, que solo crece, no puede seguir esa caída.",
                   rows});
  }
  // Checked whenever there is a frequency column, whatever the mode; a blank, a value below 1 or a
  // fractional value is flagged.
  if (s.n_frec > 0) {
    std::vector<int> odd;
    for (int i = 1; i <= s.n_datos; ++i) {
      const double f = s.frecuencia(i).num;
      if (s.frecuencia(i).blank || f < 1.0 || f != std::floor(f)) odd.push_back(i);
    }
    if (!odd.empty()) {
      out.push_back({"frecuencias",
                     "Hay frecuencias que no son números enteros o son menores que 1 (filas " + row_list(odd) +
                         "): en el ajuste ponderado cada fila cuenta tantas veces como la parte entera de su "
                         "frecuencia, y no cuenta si es menor que 1.",
                     odd});
    }
  }
  if (weighted && repeated.empty() && ages.size() == static_cast<std::size_t>(s.n_datos)) {
    bool counts = false;
    // Needs at least one row that counts more than once.
    for (double wi : w) counts = counts || wi > 1.0;
    if (counts) {
      out.push_back({"medias_por_edad",
                     "El archivo parece de tallas medias por edad (una fila por edad, frecuencias mayores que 1): "
                     "los errores estándar suponen que todos los peces de una edad tenían la talla media, y son "
                     "demasiado pequeños.",
                     all()});
    }
  }
  return out;
}

AnalysisResult analyse(const Workspace& s, const AnalysisOptions& options) {
  AnalysisResult r;
  r.mode = options.weighted ? "ponderado" : "no ponderado";
  r.rows = s.n_datos;
  r.level = options.level;
  // Written with a negation so that a NaN level is rejected too.
  if (!(options.level > 0.0 && options.level < 1.0)) {
    throw Failure("El nivel de confianza debe estar entre 0 y 1.");
  }
  // The data check fails only for a weighted analysis without frequencies.
  require_frequencies(s, options.weighted);
  const Vec3 user = options.start.value_or(Vec3(500.0, 1.0, 0.1));
  // The unchanged fit and the data check hold a copy of every row while they
  // run. On a large file they run before the sample exists, so that the
  // copies are never held at once; on a small one they run beside the other
  // fits (below).
  const bool large = s.n_datos >= kMarquardtAloneRows;
  if (large) r.checks = check_data(s, options.weighted);
  const bool marquardt_first = options.compare_marquardt && large;
  if (marquardt_first) r.marquardt = run_marquardt(s, options.weighted, user);
  r.sample = make_sample(s, options.weighted);
  // The model holds the sample grouped by distinct age; the age and observation checks below read
  // it.
  const GrowthModel model(r.sample);
  r.n = model.total_weight();
  if (model.ages().size() < 3) {
    throw Failure("Hay menos de 3 edades distintas: la curva de crecimiento no queda determinada.");
  }
  // s2 = S/(N - 3) needs N >= 4; what else needs more is left out with its reason.
  if (!(r.n >= 4.0)) {
    throw Failure("Hacen falta al menos 4 observaciones (una más que los 3 parámetros) para el análisis del ajuste.");
  }
  r.min_age = model.ages().front().t;
  r.max_age = model.ages().back().t;
  // max_length starts at 0, so it is the largest sample length or 0; it scales the spread starts
  // and the suggestion.
  for (const Point& p : r.sample) r.max_length = std::max(r.max_length, p.l);

  const int threads = options.threads > 0 ? options.threads : hardware_threads();
  // Side by side: the suggestion, the unchanged fit, the data check and the
  // fits from the starts that need neither (the user's and the spread ones);
  // then the two that start from the suggestion and from the better of the
  // two. A failure is reported as it would be one after the other (the
  // suggestion's first).
  std::vector<Vec3> starts = {user};
  for (const Vec3& v : spread_starts(r.max_length)) starts.push_back(v);
  std::vector<Optimum> fits(starts.size());
  constexpr std::size_t kFirstFit = 3;
  // Tasks 0 to 2 are the suggestion, the Marquardt fit and the data check, and each writes its own
  // member of r. Tasks 1 and 2 do nothing when that work was already done or was not asked for.
  side_by_side(kFirstFit + starts.size(), threads, [&](std::size_t i) {
    if (i == 0) r.suggestion = suggest_start(model, r.max_length);
    else if (i == 1 && options.compare_marquardt && !marquardt_first)
      r.marquardt = run_marquardt(s, options.weighted, user);
    else if (i == 2 && !large) r.checks = check_data(s, options.weighted);
    else if (i >= kFirstFit) fits[i - kFirstFit] = fit_growth(model, starts[i - kFirstFit]);
  });
  for (const DataCheck& c : r.checks) r.means_per_age = r.means_per_age || c.code == "medias_por_edad";

  // The optimum: from the better of the unchanged fit and the suggestion,
  // then checked against many other starts.
  Vec3 start = r.suggestion.b;
  // The Marquardt result replaces the suggestion only if both evaluate and its S is strictly
  // lower; on a tie the suggestion stays.
  if (r.marquardt.ok) {
    NormalEquations a, b;
    if (model.evaluate(r.marquardt.b, a, false) && model.evaluate(r.suggestion.b, b, false) && a.ssq < b.ssq) {
      start = r.marquardt.b;
    }
  }
  // When the two starts are equal, one fit serves as both; otherwise last holds the suggestion's
  // fit and then the chosen start's fit.
  const bool own = start != r.suggestion.b;
  const std::vector<Optimum> last =
      fits_from(model, own ? std::vector<Vec3>{r.suggestion.b, start} : std::vector<Vec3>{r.suggestion.b}, threads);
  Optimum best = last.back();
  // Inserted after the user's fit, so the multi-start list reads: user, suggestion, spread starts.
  fits.insert(fits.begin() + 1, last.front());
  r.multistart = multi_start(fits);
  // A refit from the lowest minimum happens when the best fit did not converge, or when the
  // minimum is lower by more than the margin. With best S 100, the threshold is 99.999999, so a
  // minimum of 99.99999 triggers it.
  if (!r.multistart.minima.empty() &&
      (!best.converged || r.multistart.minima.front().ssq < best.ssq * (1.0 - kSameMinimum))) {
    best = fit_growth(model, r.multistart.minima.front().b);
  }
  if (!best.params.allFinite() || !std::isfinite(best.ssq)) {
    throw Failure("El ajuste de mínimos cuadrados no llegó a un resultado finito.");
  }
  r.b = best.params.head<3>();
  r.ssq = best.ssq;
  r.converged = best.converged;
  r.iterations = best.iterations;
  // n ≥ 4 was checked, so the divisor is at least 1.
  r.s2 = r.ssq / (r.n - 3.0);
  r.s = std::sqrt(r.s2);

  if (r.marquardt.ok) {
    // Relative to the optimum, or absolute where the optimum is exactly 0.
    for (int j = 0; j < 3; ++j) {
      // Example: an optimum K of 0.2 and a Marquardt K of 0.21 give 0.05.
      const double scale = r.b(j) != 0.0 ? std::abs(r.b(j)) : 1.0;
      r.marquardt.relative_difference(j) = (r.marquardt.b(j) - r.b(j)) / scale;
    }
    // 0 when the optimum's S is 0.
    r.marquardt.ssq_excess = r.ssq > 0.0 ? (r.marquardt.ssq - r.ssq) / r.ssq : 0.0;
  }

  // Wald: Cov = s2 (J'WJ)^-1 with the analytic Jacobian.
  Mat3 info = Mat3::Zero();
  // J'WJ summed per distinct age: rows of one age share the gradient, so each age adds its weight
  // times g g'.
  for (const auto& a : model.ages()) {
    const Vec3 g = vb_gradient(a.t, r.b);
    info.noalias() += a.w * (g * g.transpose());
  }
  // No value means the matrix could not be inverted, which is reported as singular.
  const std::optional<Eigen::MatrixXd> inv = scaled_inverse(info);
  if (!inv) {
    throw Failure("La matriz del ajuste es singular: los parámetros no quedan determinados por los datos.");
  }
  const Mat3 inverse = *inv;
  r.cov = r.s2 * inverse;
  if (!r.cov.allFinite()) throw Failure(fail::kOverflow);
  // The diagonal is clamped at 0 before the square root.
  for (int j = 0; j < 3; ++j) r.se(j) = std::sqrt(std::max(r.cov(j, j), 0.0));
  // From the inverse itself, so that a perfect fit (s2 = 0) still has them.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // s2 cancels in the ratio, so the inverse alone gives the correlations.
      r.correlation(i, j) = i == j ? 1.0 : inverse(i, j) / std::sqrt(inverse(i, i) * inverse(j, j));
    }
  }
  // Lower triangle only, so each pair is flagged once, as "L_inf y K", "L_inf y t0" or "K y t0".
  for (int i = 1; i < 3; ++i) {
    for (int j = 0; j < i; ++j) {
      const double c = r.correlation(i, j);
      if (std::abs(c) > kStrongCorrelation) {
        r.correlation_flags.push_back(std::string(kNames[j]) + " y " + kNames[i] +
                                      " están muy correlacionados (r = " + fixed4(c) +
                                      "): cada uno queda mal determinado por separado, aunque la curva "
                                      "que forman juntos esté bien determinada.");
      }
    }
  }
  const boost::math::students_t_distribution<double> student(r.n - 3.0);
  // Level 0.95 takes the 0.975 quantile with N − 3 degrees of freedom.
  r.t_quantile = boost::math::quantile(student, 1.0 - (1.0 - r.level) / 2.0);
  // L_inf and K must stay above 0; t0 is free.
  const std::vector<Interval> profiles =
      profile_intervals(model, r.b, r.ssq, r.s2, r.se, r.t_quantile, {true, true, false}, {}, threads);
  for (int j = 0; j < 3; ++j) {
    const auto k = static_cast<std::size_t>(j);
    // Wald ends always exist, so their reasons stay empty.
    r.wald[k] = {r.b(j) - r.t_quantile * r.se(j), r.b(j) + r.t_quantile * r.se(j), {}, {}};
    r.profile[k] = profiles[k];
  }

  // Fit measures.
  double sw = 0.0, swl = 0.0, q = 0.0;
  for (const Point& p : r.sample) {
    sw += p.w;
    swl += p.w * p.l;
    const double fitted = vb_length(p.t, r.b);
    q += p.w * (fitted * fitted);
  }
  // sw is the sample's total weight, at least 4 by the check above, so the division is defined.
  const double mean = swl / sw;
  double total = 0.0;
  for (const Point& p : r.sample) total += p.w * ((p.l - mean) * (p.l - mean));
  // When every length is equal, total is 0 and the centred R² is reported as 0.
  r.r2_centred = total > 0.0 ? 1.0 - r.ssq / total : 0.0;
  // Compares S with S plus the weighted sum of squared fitted lengths.
  r.r2_uncentred = 1.0 - r.ssq / (r.ssq + q);
  r.r2_note =
      "El R² centrado mide qué parte de la variación de las tallas alrededor de su media explica la curva; el "
      "R-Cuadrada de la ventana no lineal compara con cero en lugar de con la media y por eso sale casi siempre "
      "cerca de 1.";
  const double n = r.n;
  constexpr double kTwoPi = 6.283185307179586;
  if (r.ssq > 0.0) {
    // −2 log L at the maximum-likelihood σ² = S/N is N log 2π + N log(S/N) + N; the penalty counts
    // 4 parameters with σ. AICc adds 2·4·5/(N − 5).
    r.aic = n * std::log(kTwoPi) + n * std::log(r.ssq / n) + n + 2.0 * 4.0;
    if (n > 5.0) {
      r.aicc = r.aic + 2.0 * 4.0 * 5.0 / (n - 5.0);
    } else {
      r.aicc_reason = "El AICc necesita N > 5 (N mayor que los 4 parámetros, σ incluida, más 1).";
    }
  } else {
    r.aicc_reason = "Con S = 0 la log-verosimilitud no es finita.";
  }
  // φ' = log10 K + 2 log10 L_inf, defined only for positive K and L_inf.
  if (r.b(0) > 0.0 && r.b(1) > 0.0) r.phi_prime = std::log10(r.b(1)) + 2.0 * std::log10(r.b(0));
  // Solving 1 − e^(−K(t − t0)) = 0.95 gives t = t0 + ln 20 / K: K = 0.2 and t0 = −1 give about
  // 13.98.
  if (r.b(1) > 0.0) r.t95 = r.b(2) + std::log(20.0) / r.b(1);

  // Residuals: rows that do not count are checked too.
  for (int i = 1; i <= s.n_datos && r.residuals_finite; ++i) {
    const double fitted = vb_length(s.edad(i).num, r.b);
    r.residuals_finite = std::isfinite(fitted) && std::isfinite(s.talla(i).num - fitted);
  }
  for (const auto& a : model.ages()) {
    const double fitted = vb_length(a.t, r.b);
    // The mean residual is the age's weighted mean length minus the curve at that age.
    r.age_residuals.push_back({a.t, a.w, a.mean - fitted, fitted});
  }
  r.runs = runs_test(r.age_residuals);

  // Kept so the bands can be drawn at any age; band holds them only at the distinct ages.
  r.band_model = {r.b, r.cov, r.s2, r.t_quantile};
  for (const auto& a : model.ages()) r.band.push_back(r.band_model.at(a.t));

  if (options.bootstrap > 0) {
    // Passes options.threads itself, so 0 leaves the core count to run_bootstrap.
    r.bootstrap = run_bootstrap(r.sample, r.b, options.bootstrap, options.seed, r.level, options.threads);
  }
  require_finite(r);
  return r;
}

void require_finite(const AnalysisResult& r) {
  // Throws at the first group that fails, so the text names the earliest quantity in this order.
  const auto check = [](bool ok, const char* what) {
    if (!ok) {
      throw Failure(std::string("El análisis no dio un valor finito para ") + what +
                    ": los datos están fuera del alcance de la precisión doble.");
    }
  };
  // An absent optional value counts as finite; only values that are present are tested.
  const auto finite_end = [](const std::optional<double>& v) { return !v || std::isfinite(*v); };
  const auto finite_interval = [&](const Interval& i) { return finite_end(i.lo) && finite_end(i.hi); };
  check(r.b.allFinite() && std::isfinite(r.ssq) && std::isfinite(r.s2) && std::isfinite(r.s), "el óptimo");
  check(r.se.allFinite() && r.cov.allFinite() && r.correlation.allFinite() && std::isfinite(r.t_quantile),
        "los errores estándar");
  for (std::size_t j = 0; j < 3; ++j) {
    check(finite_interval(r.wald[j]) && finite_interval(r.profile[j]), "los intervalos");
    // Bootstrap intervals are checked only when a bootstrap ran.
    if (r.bootstrap) check(finite_interval(r.bootstrap->interval[j]), "el intervalo bootstrap");
  }
  check(std::isfinite(r.r2_centred) && std::isfinite(r.r2_uncentred) && std::isfinite(r.aic) && finite_end(r.aicc) &&
            finite_end(r.phi_prime) && finite_end(r.t95),
        "las medidas del ajuste");
  // The comparison is checked only when the Marquardt fit succeeded.
  check(!r.marquardt.ok || (r.marquardt.relative_difference.allFinite() && std::isfinite(r.marquardt.ssq_excess)),
        "la comparación con el ajuste no lineal");
  check(finite_end(r.runs.z) && finite_end(r.runs.p), "la prueba de rachas");
  check(r.residuals_finite, "los residuos");
  for (const AgeResidual& a : r.age_residuals) check(std::isfinite(a.mean), "los residuos por edad");
  for (const BandPoint& p : r.band) {
    check(std::isfinite(p.l) && std::isfinite(p.ci_lo) && std::isfinite(p.ci_hi) && std::isfinite(p.pi_lo) &&
              std::isfinite(p.pi_hi),
          "las bandas");
  }
}

}  // namespace nalvi::analysis
