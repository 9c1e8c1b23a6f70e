// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/charts/growth_chart.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "core/charts/distinct_pairs.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

struct CurvePoint {
  double t;
  double l;
};

}  // namespace

double von_bertalanffy(double t, double linf, double k, double t0) {
  return checked((1.0 - exp_checked(-k * (t - t0))) * linf);
}

void draw_growth_chart(Canvas& canvas, const Workspace& s, double linf, double k, double t0, bool clear_first) {
  const int n = s.n_datos;
  const double a1 = s.edad(1);
  const double an = s.edad(n);  // n = 0 (no observations) fails here
  const double l1 = s.talla(1);

  // Curve grid at t = a1 + m, m = 0, 1, ... while t <= an. Computing each time
  // from a1 (not by repeated addition) keeps fractional and negative ages
  // exact and gap-free; for whole ages these are the whole age steps. The
  // 16-bit point counter turns an absurd age span into a failure, not a hang.
  if (an - a1 >= 32767.0) {
    // One curve point per age unit, counted in 16 bits: say so in the data's
    // terms before the counter would overflow.
    throw Failure("Las edades abarcan " + text15(an - a1) + " unidades (de " + text15(a1) + " a " + text15(an) +
                  "): es un intervalo demasiado amplio para el gráfico, que admite menos de 32767.");
  }
  std::vector<CurvePoint> grid;
  std::int16_t points = 0;
  for (double m = 0.0;; m += 1.0) {
    const double t = a1 + m;
    if (!(t <= an)) break;
    increment(points);
    grid.push_back({t, von_bertalanffy(t, linf, k, t0)});
  }
  // a1 <= an after every sort, so the grid has its first point; should the
  // ages be out of order, the curve's first value is still L(a1).
  const double l_a1 = grid.empty() ? von_bertalanffy(a1, linf, k, t0) : grid.front().l;

  // Bounds: the first observation and the curve's first point decide the
  // lower length bound, L_inf the upper one, widened only as far as it takes
  // to hold every observation (a fish shorter than the first one, or longer
  // than L_inf, would otherwise be drawn outside the axes or not at all).
  double y_lo = l1 < l_a1 ? l1 : l_a1;
  double y_hi = linf;
  for (int i = 1; i <= n; ++i) {
    const double y = s.talla(i);
    if (y < y_lo) y_lo = y;
    if (y > y_hi) y_hi = y;
  }
  const double x_lo = a1;
  const double x_hi = an + 1.0;
  const double dy = checked(y_hi - y_lo);
  const double dx = checked(x_hi - x_lo);

  if (clear_first) canvas.Cls();
  // A margin of one fifth of each span; y grows upward. With dy = 0 the canvas
  // takes the empty height as a unit range.
  canvas.Scale(single(x_lo - dx / 5), single(y_hi + dy / 5), single(x_hi + dx / 5), single(y_lo - dy / 5));
  canvas.Cls();

  // Axes one fifteenth of each span outside the data bounds.
  const double axis_x = x_lo - dx / 15;
  const double axis_y = y_lo - dy / 15;
  canvas.Line(single(axis_x), single(axis_y), single(x_hi + dx / 15), single(axis_y));
  canvas.Line(single(axis_x), single(y_hi + dy / 15), single(axis_x), single(axis_y));

  for (std::size_t j = 0; j + 1 < grid.size(); ++j) {
    canvas.Line(single(grid[j].t), single(grid[j].l), single(grid[j + 1].t), single(grid[j + 1].l));
  }

  // Each distinct (age, length) pair once past the old size limit, every
  // row below it (see chart_points).
  std::vector<double> ages(static_cast<std::size_t>(n)), lengths(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    ages[static_cast<std::size_t>(i - 1)] = s.edad(i);
    lengths[static_cast<std::size_t>(i - 1)] = s.talla(i);
  }
  const ChartPoints drawn = chart_points(std::move(ages), std::move(lengths));
  for (std::size_t j = 0; j < drawn.x.size(); ++j) {
    canvas.PSet(single(drawn.x[j]), single(drawn.y[j]), kRed);
    canvas.Circle(single(drawn.x[j]), single(drawn.y[j]), single(dx / 150), kBlue);
  }

  canvas.Line(single(x_lo), single(linf), single(x_hi), single(linf));

  // Signed text sizes: h is negative when y grows upward.
  const double h = canvas.TextHeight("X");
  const double w = canvas.TextWidth("X");
  auto label = [&canvas](double x, double y, const std::string& text) {
    canvas.SetCurrentX(single(x));
    canvas.SetCurrentY(single(y));
    canvas.Print(text);
  };
  label(x_lo - w, axis_y + h, format_0(x_lo));
  label(x_hi - w, axis_y + h, format_0(x_hi));
  label(x_lo - dx / 6, y_lo + dy / 10 + 1.5 * h, format_4(y_lo));
  label(x_lo - dx / 6, linf - 0.5 * h, format_4(linf));
}

}  // namespace nalvi
