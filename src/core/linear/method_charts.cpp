// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linear/method_charts.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "core/data/numtext.h"
#include "core/linear/methods.h"

namespace nalvi {
namespace {

struct Frame {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0, dx = 0, dy = 0, y_axis = 0;
};

// Scale with a fifth of each range as margin (y upward), clear, both axes
// (dx/15 left of x_min, and up to dy/15 above y_max), then each pair as a
// point ringed by a circle of radius dx/150 in the current order of the pairs.
void draw_frame(Canvas& c, const Workspace& s, const Frame& f) {
  c.Scale(single(f.x_min - f.dx / 5), single(f.y_max + f.dy / 5), single(f.x_max + f.dx / 5),
          single(f.y_min - f.dy / 5));
  c.Cls();
  const float axis_x = single(f.x_min - f.dx / 15);
  c.Line(axis_x, single(f.y_axis), single(f.x_max + f.dx / 15), single(f.y_axis));
  c.Line(axis_x, single(f.y_max + f.dy / 15), axis_x, single(f.y_axis));
  const float radius = single(f.dx / 150);
  for (int i = 1; i <= s.n_pares; ++i) {
    const float x = single(s.x_reg(i)), y = single(s.y_reg(i));
    c.PSet(x, y);
    c.Circle(x, y, radius);
  }
}

void print_at(Canvas& c, double x, double y, const std::string& text) {
  c.SetCurrentX(single(x));
  c.SetCurrentY(single(y));
  c.Print(text);
}

struct Labels {
  double y_lab;    // the x tick row
  double x_title;  // where the x-axis title starts
  const char* title;
};

// The tick texts of both axes and the x-axis title; h and w are the signed
// size of "X" in user units (h < 0: adding it moves down).
void draw_ticks(Canvas& c, const Frame& f, const Labels& l, double h, double w) {
  print_at(c, f.x_min - w, l.y_lab, format_4(f.x_min));
  print_at(c, f.x_max - w, l.y_lab, format_4(f.x_max));
  print_at(c, l.x_title, l.y_lab, l.title);
  print_at(c, f.x_min - f.dx / 6, f.y_min + f.dy / 10 + 1.5 * h, format_4(f.y_min));
  print_at(c, f.x_min - f.dx / 6, f.y_max - 0.5 * h, format_4(f.y_max));
}

}  // namespace

// Length against the next length on equal axes from 0 to m, with the
// diagonal l(t+1) = l(t) and the fitted line meeting it at L∞.
void draw_fordw_chart(Canvas& c, Workspace& s) {
  const int n = s.n_pares;
  const double last_x = s.x_reg(n), last_y = s.y_reg(n);
  double m;
  if (s.linf_vb < last_x) {
    m = last_x < last_y ? last_y : last_x;
  } else {
    m = s.linf_vb;
  }
  Frame f;
  f.x_max = f.y_max = m;
  f.dx = f.x_max - f.x_min;
  f.dy = f.y_max - f.y_min;
  f.y_axis = 0;
  draw_frame(c, s, f);
  const float linf = single(s.linf_vb);
  c.Line(single(f.x_min), single(f.y_min), linf, linf);
  c.Line(single(f.x_min), single(s.a_reg), linf, linf);
  c.SetFontName("Arial");
  c.SetFontBold(true);
  c.SetFontSize(8);
  const double h = c.TextHeight("X"), w = c.TextWidth("X");
  draw_ticks(c, f, {2 * h, f.x_max / 2 - w, "l (t)"}, h, w);
  print_at(c, f.x_min - f.dx / 6, f.y_max / 2, "l (t+1)");
}

// Increment against the starting length, from 0 (or the smallest increment
// when it is not positive) up to the larger of the largest increment and the
// intercept; the fitted line runs down to y_min.
void draw_gul_chart(Canvas& c, Workspace& s) {
  const int n = s.n_pares;
  Frame f;
  ordenar_por_x(s);
  f.x_max = s.linf_vb < s.x_reg(n) ? s.x_reg(n) : s.linf_vb;
  f.x_min = 0;
  ordenar_por_y(s);
  f.y_min = s.y_reg(1) > 0 ? 0 : s.y_reg(1);
  f.y_max = s.a_reg < s.y_reg(n) ? s.y_reg(n) : s.a_reg;
  f.dy = std::fabs(f.y_max - f.y_min);
  f.dx = std::fabs(f.x_max - f.x_min);
  f.y_axis = f.y_min - f.dy / 50;
  draw_frame(c, s, f);
  c.Line(single(f.x_min), single(s.b_reg * f.x_min + s.a_reg), single(div(f.y_min - s.a_reg, s.b_reg)),
         single(f.y_min));
  const double h = c.TextHeight("X"), w = c.TextWidth("X");
  draw_ticks(c, f, {f.y_min - f.dy / 20, (f.x_max + f.x_min) / 2 - w, "l (t)"}, h, w);
  print_at(c, f.x_min - f.dx / 6, (f.y_max + f.y_min) / 2, "Delta l(t)");
}

// Growth rate against mean length, from the smallest mean length to the
// larger of the largest one and L∞; the y-axis title is a fraction in three
// texts.
void draw_gulh_chart(Canvas& c, Workspace& s) {
  const int n = s.n_pares;
  Frame f;
  ordenar_por_x(s);
  f.x_max = s.linf_vb < s.x_reg(n) ? s.x_reg(n) : s.linf_vb;
  f.x_min = s.x_reg(1);
  ordenar_por_y(s);
  f.y_min = s.y_reg(1) > 0 ? 0 : s.y_reg(1);
  f.y_max = s.y_reg(n);
  f.dy = std::fabs(f.y_max - f.y_min);
  f.dx = std::fabs(f.x_max - f.x_min);
  f.y_axis = f.y_min - f.dy / 50;
  draw_frame(c, s, f);
  c.Line(single(f.x_min), single(s.b_reg * f.x_min + s.a_reg), single(f.x_max), single(s.b_reg * f.x_max + s.a_reg));
  const double h = c.TextHeight("X"), w = c.TextWidth("X");
  draw_ticks(c, f, {f.y_min - f.dy / 20, (f.x_min + f.x_max) / 2, "Media de l(t) * Delta t"}, h, w);
  const double x_title = f.x_min - f.dx / 6;
  print_at(c, x_title, (f.y_min + f.y_max) / 2.1, "Delta l(t)");
  print_at(c, x_title, (f.y_min + f.y_max) / 2.2, "______");
  print_at(c, x_title, (f.y_min + f.y_max) / 2.6, "Delta t");
}

// ln(L∞ − l) against age; the bounds take in the fitted values at the ages of
// the pairs with the smallest and the largest transformed value.
void draw_bevh_chart(Canvas& c, Workspace& s) {
  const int n = s.n_pares;
  Frame f;
  ordenar_por_y(s);
  const double e1 = s.x_reg(1) * s.b_reg + s.a_reg;
  const double e2 = s.x_reg(n) * s.b_reg + s.a_reg;
  f.y_min = s.y_reg(1) < e1 ? s.y_reg(1) : e1;
  f.y_max = s.y_reg(n) > e2 ? s.y_reg(n) : e2;
  f.dy = std::fabs(f.y_max - f.y_min);
  ordenar_por_x(s);
  f.x_min = s.x_reg(1);
  f.x_max = s.x_reg(n);
  f.dx = std::fabs(f.x_max - f.x_min);
  f.y_axis = f.y_min - f.dy / 15;
  draw_frame(c, s, f);
  c.Line(single(f.x_max), single(e1), single(f.x_min), single(e2));
  const double h = c.TextHeight("X"), w = c.TextWidth("X");
  draw_ticks(c, f, {f.y_min + f.dy / 10 + 4 * h, (f.x_max + f.x_min) / 2 - w, "t"}, h, w);
  print_at(c, f.x_min - f.dx / 6, (f.y_max + f.y_min) / 2, "ln (L_inf - l (t)");
}

}  // namespace nalvi
