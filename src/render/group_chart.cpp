// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/group_chart.h"

#include <algorithm>

namespace nalvi {
namespace {

// Colours that stay apart in grey print (each a different lightness) and
// for the common forms of colour blindness, with a marker of its own each.
const QColor kColour[] = {QColor(31, 90, 180), QColor(220, 110, 20),  QColor(20, 20, 20),
                          QColor(0, 158, 115), QColor(204, 121, 167), QColor(120, 70, 20)};
// There are four markers against six colours, so group 4 shares group 0's marker but not its
// colour, group 6 shares its colour but not its marker, and the colour and marker pair repeats
// only every 12 groups.
const plot::Marker kMarker[] = {plot::Marker::Circle, plot::Marker::Triangle, plot::Marker::Square,
                                plot::Marker::Diamond};
constexpr int kCurvePoints = 200;

// Samples the model at kCurvePoints + 1 evenly spaced ages from lo to hi inclusive, passing b's
// data and null as the last argument; when lo equals hi, every point coincides.
plot::LineSeries curve(const groups::CurveModel& model, const groups::Params& b, double lo, double hi) {
  plot::LineSeries line;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = lo + (hi - lo) * i / kCurvePoints;
    line.x.push_back(t);
    line.y.push_back(model.curve(t, b.data(), nullptr));
  }
  return line;
}

// Observations and curves of every group; `params[g]` empty draws no curve.
plot::Plot plot_groups(const std::vector<groups::GroupData>& data, const std::vector<groups::Params>& params,
                       const groups::CurveModel& model) {
  plot::Plot p;
  p.x_title = QString::fromUtf8("Edad");
  p.y_title = QString::fromUtf8("Talla");
  for (std::size_t g = 0; g < data.size(); ++g) {
    const groups::GroupData& d = data[g];
    plot::PointSeries pts;
    pts.name = QString::fromStdString(d.name);
    pts.colour = kColour[g % std::size(kColour)];
    pts.marker = kMarker[g % std::size(kMarker)];
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < d.age.size(); ++i) {
      // Rows whose weight is not positive, NaN included, are skipped: they are neither plotted nor
      // counted in the curve's age range.
      if (!(d.weight[i] > 0.0)) continue;
      pts.x.push_back(d.age[i]);
      pts.y.push_back(d.length[i]);
      // The first kept row seeds lo and hi and later rows widen them, so the curve spans exactly
      // the plotted ages.
      lo = any ? std::min(lo, d.age[i]) : d.age[i];
      hi = any ? std::max(hi, d.age[i]) : d.age[i];
      any = true;
    }
    p.points.push_back(pts);
    // A curve is drawn only for a group with at least one plotted row and a non-empty parameter
    // set at its index; if params is shorter than data, the later groups get points only.
    if (any && g < params.size() && !params[g].empty()) {
      plot::LineSeries line = curve(model, params[g], lo, hi);
      // The curve is a darker shade of its group's colour so it stays visible over the points.
      line.colour = pts.colour.darker(120);
      // Beyond the sixth group the colours repeat: the dash tells them apart.
      if (g >= std::size(kColour)) line.stroke = plot::Stroke::Dashed;
      p.lines.push_back(line);
    }
  }
  plot::keep_distinct(p);
  return p;
}

}  // namespace

plot::Plot group_plot(const groups::GroupAnalysis& a) {
  const groups::CurveModel& model = *a.curve;
  // Group curves use the first model's per-group parameters; the common curve uses the last
  // model's parameters for the first included group, drawn from the smallest front age to the
  // largest back age of the included groups' t vectors.
  plot::Plot p = plot_groups(a.input, a.models.front().params, model);
  const groups::SharedModel& one = a.models.back();
  if (!a.included.empty()) {
    double lo = a.data[static_cast<std::size_t>(a.included.front())].t.front(), hi = lo;
    for (int g : a.included) {
      lo = std::min(lo, a.data[static_cast<std::size_t>(g)].t.front());
      hi = std::max(hi, a.data[static_cast<std::size_t>(g)].t.back());
    }
    plot::LineSeries common = curve(model, one.params[static_cast<std::size_t>(a.included.front())], lo, hi);
    common.name = QString::fromUtf8("Curva común");
    common.colour = QColor(90, 90, 90);
    common.stroke = plot::Stroke::Dashed;
    common.width = 1.5;
    p.lines.push_back(common);
  }
  return p;
}

plot::Plot strata_plot(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                       const groups::CurveModel& model) {
  std::vector<groups::Params> params;
  // A stratum whose fit is not determined gets empty parameters, so plot_groups draws only its
  // observations.
  for (const groups::Stratum& s : strata) params.push_back(s.fit.determined ? s.fit.b : groups::Params{});
  return plot_groups(data, params, model);
}

}  // namespace nalvi
