// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/analysis_plots.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace nalvi::analysis_plots {
namespace {

const QColor kObservations(205, 85, 30);
const QColor kCurve(20, 45, 120);
const QColor kConfidence(40, 90, 200);
const QColor kPrediction(120, 150, 210);
const QColor kMeans(20, 120, 60);

constexpr int kCurveSamples = 240;

}  // namespace

QString level_text(double level) {
  QString t = QString::number(level * 100.0, 'f', 2);
  while (t.contains('.') && (t.endsWith('0') || t.endsWith('.'))) t.chop(1);
  return t + QString::fromUtf8(" %");
}

plot::LineSeries zero_line(double from, double to) {
  plot::LineSeries z;
  z.colour = QColor(90, 90, 90);
  z.stroke = plot::Stroke::Dashed;
  z.width = 1.0;
  z.x = {from, to};
  z.y = {0.0, 0.0};
  return z;
}

namespace {

plot::PointSeries observations(const QString& name) {
  plot::PointSeries s;
  s.name = name;
  s.colour = kObservations;
  s.opacity = 0.35;
  return s;
}

plot::Plot residual_plot(const QString& x_title) {
  plot::Plot p;
  p.x_title = x_title;
  p.y_title = QString::fromUtf8("Residuo (observado − ajustado)");
  return p;
}

// The residual of every row that counts (the sample's points, in the rows'
// order), against age or against the fitted length.
enum class ResidualAxis { Age, Fitted };
plot::PointSeries residual_points(const analysis::AnalysisResult& r, ResidualAxis x) {
  plot::PointSeries res = observations(QString::fromUtf8("Residuos"));
  res.x.reserve(r.sample.size());
  res.y.reserve(r.sample.size());
  for (const analysis::Point& p : r.sample) {
    const double fitted = analysis::vb_length(p.t, r.b);
    res.x.push_back(x == ResidualAxis::Age ? p.t : fitted);
    res.y.push_back(p.l - fitted);
  }
  return res;
}

}  // namespace

plot::Plot growth_with_bands(const analysis::AnalysisResult& r) {
  plot::Plot p;
  p.x_title = QString::fromUtf8("Edad");
  p.y_title = QString::fromUtf8("Talla");

  const double lo_age = r.min_age, hi_age = r.max_age;
  const double span = std::max(hi_age - lo_age, 1.0);
  // Beyond the data: up to 1.2 times the largest age, and down to t0. A t0
  // far below the ages (a poorly determined fit) would squeeze the data into
  // a corner, so the extension stops two age spans below the youngest fish.
  const double to = hi_age > 0 ? 1.2 * hi_age : hi_age + 0.2 * span;
  const double t0 = r.b(2);
  const double from = std::isfinite(t0) && t0 < lo_age ? std::max(t0, lo_age - 2.0 * span) : lo_age;

  // One grid over the whole range, with the first and last observed ages on
  // it, so the solid and dashed pieces meet exactly.
  std::vector<double> ts;
  for (int i = 0; i <= kCurveSamples; ++i) ts.push_back(from + (to - from) * i / kCurveSamples);
  ts.push_back(lo_age);
  ts.push_back(hi_age);
  std::sort(ts.begin(), ts.end());
  ts.erase(std::unique(ts.begin(), ts.end()), ts.end());

  const QString level = level_text(r.level);
  const bool bands = r.band_model.quantile > 0.0;
  plot::Band prediction, confidence;
  prediction.name = QString::fromUtf8("Banda de predicción ") + level;
  prediction.colour = kPrediction;
  prediction.opacity = 0.22;
  confidence.name = QString::fromUtf8("Banda de confianza ") + level;
  confidence.colour = kConfidence;
  confidence.opacity = 0.35;
  plot::LineSeries observed, before, beyond;
  observed.name = QString::fromUtf8("Curva ajustada");
  observed.colour = kCurve;
  beyond.name = QString::fromUtf8("Curva fuera de las edades observadas");
  beyond.colour = kCurve;
  beyond.stroke = plot::Stroke::Dashed;
  before.colour = kCurve;
  before.stroke = plot::Stroke::Dashed;
  // Lengths are never negative: near t0 the bands are cut at zero, which
  // keeps the axis on the data instead of on impossible lengths.
  double floor = 0.0;
  for (const analysis::Point& pt : r.sample) floor = std::min(floor, pt.l);
  for (double t : ts) {
    const analysis::BandPoint b = r.band_model.at(t);
    if (bands) {
      prediction.x.push_back(t);
      prediction.lower.push_back(std::max(b.pi_lo, floor));
      prediction.upper.push_back(std::max(b.pi_hi, floor));
      confidence.x.push_back(t);
      confidence.lower.push_back(std::max(b.ci_lo, floor));
      confidence.upper.push_back(std::max(b.ci_hi, floor));
    }
    const double l = analysis::vb_length(t, r.b);
    if (t <= lo_age) before.x.push_back(t), before.y.push_back(l);
    if (t >= lo_age && t <= hi_age) observed.x.push_back(t), observed.y.push_back(l);
    if (t >= hi_age) beyond.x.push_back(t), beyond.y.push_back(l);
  }
  if (bands) {
    p.bands.push_back(prediction);
    p.bands.push_back(confidence);
  }
  p.lines.push_back(observed);
  // The legend names the dashed style once, whichever side has it.
  if (beyond.x.size() < 2) std::swap(before.name, beyond.name);
  p.lines.push_back(before);
  p.lines.push_back(beyond);

  plot::PointSeries obs = observations(QString::fromUtf8("Observaciones"));
  for (const analysis::Point& pt : r.sample) {
    obs.x.push_back(pt.t);
    obs.y.push_back(pt.l);
  }
  p.points.push_back(obs);
  plot::keep_distinct(p);
  return p;
}

plot::Plot residuals_by_age(const analysis::AnalysisResult& r) {
  plot::Plot p = residual_plot(QString::fromUtf8("Edad"));
  p.lines.push_back(zero_line(r.min_age, r.max_age));
  p.points.push_back(residual_points(r, ResidualAxis::Age));
  plot::PointSeries means;
  means.name = QString::fromUtf8("Residuo medio por edad");
  means.colour = kMeans;
  means.marker = plot::Marker::Diamond;
  means.size = 9;
  means.opacity = 0.8;
  plot::LineSeries joined;
  joined.colour = kMeans;
  joined.width = 1.0;
  for (const analysis::AgeResidual& a : r.age_residuals) {
    means.x.push_back(a.age);
    means.y.push_back(a.mean);
  }
  joined.x = means.x;
  joined.y = means.y;
  p.lines.push_back(joined);
  p.points.push_back(means);
  plot::keep_distinct(p);
  return p;
}

plot::Plot residuals_by_fitted(const analysis::AnalysisResult& r) {
  plot::Plot p = residual_plot(QString::fromUtf8("Talla ajustada"));
  const plot::PointSeries res = residual_points(r, ResidualAxis::Fitted);
  if (!res.x.empty()) {
    const auto [lo, hi] = std::minmax_element(res.x.begin(), res.x.end());
    p.lines.push_back(zero_line(*lo, *hi));
  }
  p.points.push_back(res);
  plot::keep_distinct(p);
  return p;
}

}  // namespace nalvi::analysis_plots
