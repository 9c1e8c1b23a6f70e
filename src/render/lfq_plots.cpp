// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/lfq_plots.h"

namespace nalvi::lfq_plots {
namespace {
// Turns a figure colour into an opaque QColor; each band and series carries its opacity
// separately.
QColor colour(const Rgb& c) { return QColor(c.r, c.g, c.b); }
QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

plot::Plot figure_plot(const lfq::Figure& f) {
  plot::Plot p;
  p.title = text(f.title);
  p.x_title = text(f.x_title);
  p.y_title = text(f.y_title);
  p.bands.reserve(f.rects.size());
  for (const auto& r : f.rects) {
    plot::Band b;
    // Each rectangle becomes a two-sample band with a flat lower edge at y0 and a flat upper edge
    // at y1, so the band fills exactly the rectangle. For example, x 2..5 and y 0..10 give x
    // {2,5}, lower {0,0} and upper {10,10}.
    b.x = {r.x0, r.x1};
    b.lower = {r.y0, r.y0};
    b.upper = {r.y1, r.y1};
    b.colour = colour(r.colour);
    b.opacity = r.opacity;
    p.bands.push_back(std::move(b));
  }
  for (const auto& l : f.lines) {
    plot::LineSeries s;
    s.name = text(l.name);
    s.x = l.x;
    s.y = l.y;
    s.colour = colour(l.colour);
    // Only two strokes come from a figure: Dashed if the line is flagged, otherwise Solid.
    s.stroke = l.dashed ? plot::Stroke::Dashed : plot::Stroke::Solid;
    s.width = l.width;
    p.lines.push_back(std::move(s));
  }
  for (const auto& pt : f.points) {
    plot::PointSeries s;
    s.name = text(pt.name);
    s.x = pt.x;
    s.y = pt.y;
    s.colour = colour(pt.colour);
    s.size = pt.size;
    s.opacity = pt.opacity;
    p.points.push_back(std::move(s));
  }
  return p;
}

}  // namespace nalvi::lfq_plots
