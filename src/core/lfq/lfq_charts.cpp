// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lfq/lfq_charts.h"

#include <algorithm>
#include <cmath>

#include "core/data/numtext.h"

namespace nalvi::lfq {
namespace {

// Room for one histogram: 90 % of the shortest gap between samples.
double slot(const LengthFrequency& d) {
  // The gap starts at 1/12 year and only shrinks, so a single sample gets a slot of 0.9/12 =
  // 0.075. With dates 0.1, 0.2 and 0.35 the shortest gap is 0.1, giving a slot of 0.09.
  double gap = 1.0 / 12.0;
  for (std::size_t j = 1; j < d.times.size(); ++j) gap = std::min(gap, d.times[j] - d.times[j - 1]);
  return 0.9 * gap;
}

// Each sample is scaled by its own largest |value|, so the longest bar of every sample fills the
// whole slot. Sample sizes are therefore not comparable across dates.
void add_histograms(Figure& f, const LengthFrequency& d, const std::vector<std::vector<double>>& values) {
  const double room = slot(d);
  const double half = d.width() / 2.0;
  for (std::size_t j = 0; j < d.samples(); ++j) {
    double top = 0.0;
    for (double v : values[j]) top = std::max(top, std::abs(v));
    // A sample whose values are all zero draws nothing, which also avoids dividing by a zero top.
    if (top == 0.0) continue;
    const double t = d.times[j];
    for (std::size_t i = 0; i < d.classes(); ++i) {
      const double v = values[j][i];
      if (v == 0.0) continue;
      // A negative value gives a negative length, so its bar runs left of the date (x1 < x0). For
      // example, top 8, v −4 and room 0.09 give len −0.045.
      const double len = room * v / top;
      f.rects.push_back({t, t + len, d.midpoints[i] - half, d.midpoints[i] + half, v > 0 ? kPositiveBar : kNegativeBar,
                         v > 0 ? 0.9 : 0.8});
    }
  }
  // The sample dates as thin vertical lines.
  const double lo = d.midpoints.front() - half, hi = d.midpoints.back() + half;
  // The empty name keeps these date lines out of the legend.
  for (double t : d.times) f.lines.push_back({"", {t, t}, {lo, hi}, {150, 150, 150}, false, 0.5});
}

void add_cohorts(Figure& f, const LengthFrequency& d, const Restructured& r, const GrowthCurve& g) {
  Scorer scorer(d, r);
  // Cohort curves run from one slot before the first date to one slot after the last.
  const double t_lo = d.times.front() - slot(d), t_hi = d.times.back() + slot(d);
  const double l_hi = d.midpoints.back() + d.width() / 2.0;
  bool named = false;
  for (double a : scorer.anchors(g)) {
    Figure::Polyline line;
    // Each curve steps 0.01 year from its anchor, or from t_lo if that is later. tt clamps the
    // last step to exactly t_hi. The curve stops once the length passes the top of the class
    // range.
    for (double t = std::max(a, t_lo);; t += 0.01) {
      const double tt = std::min(t, t_hi);
      const double len = somers_length(g, a, tt);
      if (len > l_hi) break;
      line.x.push_back(tt);
      // Lengths below zero, before the curve reaches 0, are drawn at 0.
      line.y.push_back(std::max(len, 0.0));
      if (tt >= t_hi) break;
    }
    // An anchor that yields fewer than two points draws no line.
    if (line.x.size() < 2) continue;
    line.colour = {200, 30, 30};
    line.width = 1.8;
    // Only the first curve drawn carries the legend text, so the legend shows one entry for all
    // cohorts.
    if (!named) {
      line.name = "Cohortes: L∞ " + round4_text(g.linf) + ", K " + round4_text(g.k);
      named = true;
    }
    f.lines.push_back(std::move(line));
  }
}

// White through yellow and orange to dark red as t goes from 0 to 1.
Rgb heat(double t) {
  t = std::clamp(t, 0.0, 1.0);
  const double stops[4][3] = {{255, 255, 255}, {253, 216, 118}, {240, 110, 40}, {140, 10, 20}};
  const double x = t * 3.0;
  // x = 3t picks the colour segment i. At t = 1, x is 3, i is clamped to 2 and u is 1, which gives
  // the last stop.
  const int i = std::min(static_cast<int>(x), 2);
  const double u = x - i;
  const auto mix = [&](int c) {
    // At t = 0.5: x = 1.5, i = 1, u = 0.5. The red component is 253 + 0.5·(240 − 253) = 246.5,
    // which lround makes 247.
    return static_cast<std::uint8_t>(std::lround(stops[i][c] + u * (stops[i + 1][c] - stops[i][c])));
  };
  return {mix(0), mix(1), mix(2)};
}

}  // namespace

Figure restructured_figure(const LengthFrequency& data, const Restructured& r,
                           const std::optional<GrowthCurve>& curve) {
  Figure f;
  f.title = "Frecuencias reestructuradas (MA " + std::to_string(r.ma) + (r.sqrt_correction ? ", raíz" : "") + ")";
  f.x_title = "Tiempo (años)";
  f.y_title = "Talla";
  add_histograms(f, data, r.scores);
  if (curve) add_cohorts(f, data, r, *curve);
  return f;
}

Figure raw_figure(const LengthFrequency& data, const std::optional<GrowthCurve>& curve) {
  Figure f;
  f.title = "Frecuencias observadas";
  f.x_title = "Tiempo (años)";
  f.y_title = "Talla";
  add_histograms(f, data, data.counts);
  if (curve) {
    // The raw counts are restructured here only so the Scorer has something to place the cohort
    // anchors with.
    const Restructured r = restructure(data);
    add_cohorts(f, data, r, *curve);
  }
  return f;
}

Figure surface_figure(const Surface& s, const Region& region, const GrowthCurve& best) {
  Figure f;
  f.title = "Superficie de respuesta de Rn";
  f.x_title = "L∞";
  f.y_title = "K (1/año)";
  // lo and hi are the smallest and largest Rn over every cell. s.rn must not be empty.
  double lo = s.rn.front(), hi = lo;
  for (double v : s.rn) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const auto edges = [](const std::vector<double>& v, std::size_t i) {
    // A cell's width is the spacing of the first two grid values. A one-value axis gets 10 % of
    // |v| or 1e-3, whichever is larger.
    const double step = v.size() > 1 ? v[1] - v[0] : std::max(std::abs(v[0]) * 0.1, 1e-3);
    return std::pair{v[i] - step / 2.0, v[i] + step / 2.0};
  };
  Figure::Points inside{"Región (Rn ≥ " + round4_text(100.0 * (1.0 - region.fraction)) + " % del máximo)",
                        {},
                        {},
                        {20, 60, 160},
                        4.0,
                        0.9};
  // Cells at or above this share of the maximum are marked. With hi 0.6 and fraction 0.1, the
  // floor is 0.54.
  const double floor_rn = (hi) * (1.0 - region.fraction);
  for (std::size_t ki = 0; ki < s.k.size(); ++ki) {
    for (std::size_t li = 0; li < s.linf.size(); ++li) {
      const double v = s.at(ki, li);
      const auto [x0, x1] = edges(s.linf, li);
      const auto [y0, y1] = edges(s.k, ki);
      // When every cell has the same Rn, all cells take the darkest colour.
      f.rects.push_back({x0, x1, y0, y1, heat(hi > lo ? (v - lo) / (hi - lo) : 1.0), 1.0});
      if (v >= floor_rn) {
        inside.x.push_back(s.linf[li]);
        inside.y.push_back(s.k[ki]);
      }
    }
  }
  f.points.push_back(std::move(inside));
  // The best marker is labelled with the surface maximum hi and placed at best's own L∞ and K.
  f.points.push_back({"Mejor: Rn " + round4_text(hi), {best.linf}, {best.k}, {0, 0, 0}, 11.0, 1.0});
  return f;
}

Figure powell_wetherall_figure(const PowellWetherall& pw) {
  Figure f;
  f.title = "Powell-Wetherall: L∞ " + round4_text(pw.linf) + ", Z/K " + round4_text(pw.z_k);
  f.x_title = "Talla de corte L′";
  f.y_title = "L̄ − L′";
  Figure::Points used{"Puntos usados", {}, {}, {30, 60, 150}, 8.0, 0.9};
  Figure::Points other{"Puntos no usados", {}, {}, {150, 150, 150}, 7.0, 0.4};
  double x0 = 0.0, x1 = 0.0;
  bool first = true;
  for (const auto& p : pw.points) {
    auto& series = p.used ? used : other;
    series.x.push_back(p.l_prime);
    series.y.push_back(p.mean - p.l_prime);
    if (p.used) {
      // The fitted line spans only the L′ range of the used points. first seeds x0 and x1 from the
      // first used point.
      x0 = first ? p.l_prime : std::min(x0, p.l_prime);
      x1 = first ? p.l_prime : std::max(x1, p.l_prime);
      first = false;
    }
  }
  f.points.push_back(std::move(used));
  if (!other.x.empty()) f.points.push_back(std::move(other));
  f.lines.push_back({"Recta ajustada", {x0, x1}, {pw.a + pw.b * x0, pw.a + pw.b * x1}, {200, 30, 30}, false, 2.0});
  return f;
}

}  // namespace nalvi::lfq
