// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/models_chart.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/charts/distinct_pairs.h"
#include "core/models/registry.h"
#include "render/analysis_plots.h"

namespace nalvi {
namespace {

// The pen of one model's curve. The colour also marks that model's residual points.
struct Style {
  QColor colour;
  plot::Stroke stroke;
  double width;
};

// One style per model, in the order of the registry, so that a model looks
// the same whatever others are chosen. The four models compared by default
// (vb, gompertz, logistico, richards) differ in line style and in lightness;
// vb-l0 and francis draw the von Bertalanffy curve again, so theirs are
// patterns that let the curve under them show through.
const Style kStyles[] = {
    {QColor(0, 60, 150), plot::Stroke::Solid, 2.2},         // vb
    {QColor(204, 121, 167), plot::Stroke::LongDash, 2.0},   // vb-l0
    {QColor(86, 160, 220), plot::Stroke::DashDotDot, 2.0},  // vb-l0-fija
    {QColor(160, 110, 30), plot::Stroke::Dotted, 1.6},      // francis
    {QColor(213, 94, 0), plot::Stroke::Dashed, 2.2},        // gompertz
    {QColor(0, 140, 100), plot::Stroke::Dotted, 2.6},       // logistico
    {QColor(25, 25, 25), plot::Stroke::DashDot, 2.0},       // richards
    {QColor(230, 159, 0), plot::Stroke::Solid, 1.2},        // estacional
};
// Segments per fitted curve, so each curve has 241 samples from the youngest age to the oldest,
// both included.
constexpr int kCurvePoints = 240;

// The model's position in the registry picks its style. An id missing from the registry gives
// ids.size(), and the modulo keeps that inside kStyles. With 8 styles, position 9 would wrap to 1.
Style style_of(const std::string& id) {
  const std::vector<std::string> ids = models::model_ids();
  const auto at = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
  return kStyles[at % std::size(kStyles)];
}

// The youngest and oldest age that counts.
std::pair<double, double> age_range(const analysis::Sample& sample) {
  // Starts at +inf and -inf, so a sample without a positive weight returns lo > hi. Callers test
  // for this with !(lo <= hi).
  double lo = INFINITY, hi = -INFINITY;
  for (const analysis::Point& pt : sample) {
    // The negated test drops zero, negative and NaN weights alike.
    if (!(pt.w > 0.0)) continue;
    lo = std::min(lo, pt.t);
    hi = std::max(hi, pt.t);
  }
  return {lo, hi};
}

// Grey translucent markers, age on x and length on y, for every row with a positive weight.
plot::PointSeries observations(const analysis::Sample& sample) {
  plot::PointSeries obs;
  obs.name = QString::fromUtf8("Observaciones");
  obs.colour = QColor(110, 110, 110);
  obs.size = 6.0;
  obs.opacity = 0.3;
  for (const analysis::Point& pt : sample) {
    if (!(pt.w > 0.0)) continue;
    obs.x.push_back(pt.t);
    obs.y.push_back(pt.l);
  }
  return obs;
}

// Evenly spaced ages: lo=1 and hi=13 give a step of (13-1)/240 = 0.05. The caller sets the series
// name.
plot::LineSeries curve_of(const models::ModelFit& f, double lo, double hi) {
  plot::LineSeries line;
  const Style st = style_of(f.id);
  line.colour = st.colour;
  line.stroke = st.stroke;
  line.width = st.width;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = lo + (hi - lo) * i / kCurvePoints;
    line.x.push_back(t);
    line.y.push_back(f.curve->length(t, f.p));
  }
  return line;
}

plot::Plot growth_axes() {
  plot::Plot p;
  p.x_title = QString::fromUtf8("Edad");
  p.y_title = QString::fromUtf8("Talla");
  return p;
}

}  // namespace

// The observations are added and collapsed by keep_distinct before any curve is added.
// keep_distinct only rewrites point series.
plot::Plot models_plot(const models::Comparison& c, const analysis::Sample& sample) {
  plot::Plot p = growth_axes();
  const auto [lo, hi] = age_range(sample);
  p.points.push_back(observations(sample));
  plot::keep_distinct(p);
  // With no usable ages, the chart holds only the axes and the (empty) observations.
  if (!(lo <= hi)) return p;
  for (const models::ComparisonRow& r : c.rows) {
    // Fits that did not converge or have no curve are left out. A fit equal to another gets "(=
    // other)" appended to its name.
    if (!r.fit.converged || !r.fit.curve) continue;
    plot::LineSeries line = curve_of(r.fit, lo, hi);
    line.name = QString::fromStdString(r.fit.title);
    if (!r.same_as.empty()) line.name += QString::fromUtf8(" (= %1)").arg(QString::fromStdString(r.same_as));
    p.lines.push_back(std::move(line));
  }
  return p;
}

plot::Plot model_residuals_plot(const models::ModelFit& f, const analysis::Sample& sample) {
  // For the multiplicative error, residuals are taken on the ln scale.
  const bool log = f.error == "multiplicativo";
  plot::Plot p;
  p.title = QString::fromStdString(f.title);
  p.x_title = QString::fromUtf8("Edad");
  p.y_title = log ? QString::fromUtf8("Residuo (ln observado − ln ajustado)")
                  : QString::fromUtf8("Residuo (observado − ajustado)");
  // Without a usable fit, only the titled, empty axes are returned.
  if (!f.converged || !f.curve) return p;
  const auto [lo, hi] = age_range(sample);
  p.lines.push_back(analysis_plots::zero_line(lo, hi));
  plot::PointSeries res;
  res.name = QString::fromUtf8("Residuos");
  res.colour = style_of(f.id).colour;
  res.opacity = 0.35;
  // Fish of the same age and length have the same residual: past the old
  // size limit each distinct pair is worked out and drawn once.
  std::vector<double> ages, lengths;
  for (const analysis::Point& pt : sample) {
    if (!(pt.w > 0.0)) continue;
    ages.push_back(pt.t);
    lengths.push_back(pt.l);
  }
  const ChartPoints fish = chart_points(std::move(ages), std::move(lengths));
  for (std::size_t i = 0; i < fish.x.size(); ++i) {
    const double fitted = f.curve->length(fish.x[i], f.p);
    // Observed 30 and fitted 25 give ln(30) − ln(25) ≈ 0.182 on the ln scale, or 5 on the additive
    // scale.
    const double r = log ? std::log(fish.y[i]) - std::log(fitted) : fish.y[i] - fitted;
    // A non-finite residual, such as the log of a zero or negative fitted length, drops that fish.
    if (!std::isfinite(r)) continue;
    res.x.push_back(fish.x[i]);
    res.y.push_back(r);
    // Counts are copied only when chart_points produced them. Otherwise each row is its own
    // marker.
    if (!fish.count.empty()) res.count.push_back(fish.count[i]);
  }
  p.points.push_back(res);
  plot::LineSeries means;
  means.name = QString::fromUtf8("Residuo medio por edad");
  means.colour = QColor(20, 20, 20);
  means.width = 1.5;
  // The mean residuals are joined in the order f.age_residuals gives them.
  for (const analysis::AgeResidual& a : f.age_residuals) {
    means.x.push_back(a.age);
    means.y.push_back(a.mean);
  }
  p.lines.push_back(means);
  return p;
}

plot::Plot model_fit_plot(const models::ModelFit& f, const analysis::Sample& sample, double level) {
  plot::Plot p = growth_axes();
  p.title = QString::fromStdString(f.title);
  // Both bands come from the same band points. The wider prediction band is pushed first, so the
  // darker confidence band is painted over it.
  if (f.converged && f.curve && !f.band.empty()) {
    const QString shown = analysis_plots::level_text(level);
    plot::Band prediction, confidence;
    prediction.name = QString::fromUtf8("Banda de predicción ") + shown;
    prediction.colour = QColor(120, 150, 210);
    prediction.opacity = 0.22;
    confidence.name = QString::fromUtf8("Banda de confianza ") + shown;
    confidence.colour = QColor(40, 90, 200);
    confidence.opacity = 0.35;
    for (const analysis::BandPoint& b : f.band) {
      prediction.x.push_back(b.t);
      prediction.lower.push_back(b.pi_lo);
      prediction.upper.push_back(b.pi_hi);
      confidence.x.push_back(b.t);
      confidence.lower.push_back(b.ci_lo);
      confidence.upper.push_back(b.ci_hi);
    }
    p.bands.push_back(prediction);
    p.bands.push_back(confidence);
  }
  p.points.push_back(observations(sample));
  plot::keep_distinct(p);
  const auto [lo, hi] = age_range(sample);
  // The curve needs both a usable fit and a non-empty age range. The bands above only need the fit
  // and band points.
  if (f.converged && f.curve && lo <= hi) {
    plot::LineSeries line = curve_of(f, lo, hi);
    line.name = QString::fromUtf8("Curva ajustada");
    p.lines.push_back(std::move(line));
  }
  return p;
}

}  // namespace nalvi
