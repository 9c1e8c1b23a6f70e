#include "render/group_chart.h"

#include <algorithm>

#include "core/analysis/growth_model.h"

namespace nalvi {
namespace {

// Two colours and markers that stay apart in grey print and for the common
// forms of colour blindness (blue and orange).
const QColor kColour[2] = {QColor(31, 90, 180), QColor(220, 110, 20)};
const plot::Marker kMarker[2] = {plot::Marker::Circle, plot::Marker::Triangle};
constexpr int kCurvePoints = 200;

plot::LineSeries curve(const analysis::Vec3& b, double lo, double hi) {
  plot::LineSeries line;
  for (int i = 0; i <= kCurvePoints; ++i) {
    const double t = lo + (hi - lo) * i / kCurvePoints;
    line.x.push_back(t);
    line.y.push_back(analysis::vb_length(t, b));
  }
  return line;
}

}  // namespace

plot::Plot group_plot(const groups::GroupComparison& c) {
  plot::Plot p;
  p.x_title = QString::fromUtf8("Edad");
  p.y_title = QString::fromUtf8("Talla");
  double all_lo = 0.0, all_hi = 0.0;
  for (int g = 0; g < 2; ++g) {
    const analysis::Sample& s = c.samples[g];
    if (s.empty()) continue;
    plot::PointSeries pts;
    pts.name = QString::fromStdString(c.names[g]);
    pts.colour = kColour[g];
    pts.marker = kMarker[g];
    double lo = s.front().t, hi = s.front().t;
    for (const auto& o : s) {
      pts.x.push_back(o.t);
      pts.y.push_back(o.l);
      lo = std::min(lo, o.t);
      hi = std::max(hi, o.t);
    }
    all_lo = g == 0 || c.samples[0].empty() ? lo : std::min(all_lo, lo);
    all_hi = g == 0 || c.samples[0].empty() ? hi : std::max(all_hi, hi);
    p.points.push_back(pts);
    plot::LineSeries line = curve(g == 0 ? c.general.a : c.general.b, lo, hi);
    line.colour = kColour[g].darker(120);
    p.lines.push_back(line);
  }
  if (!p.points.empty()) {
    plot::LineSeries common = curve(c.tests[groups::kAllCommon].fit.a, all_lo, all_hi);
    common.name = QString::fromUtf8("Curva común");
    common.colour = QColor(90, 90, 90);
    common.stroke = plot::Stroke::Dashed;
    common.width = 1.5;
    p.lines.push_back(common);
  }
  return p;
}

}  // namespace nalvi
