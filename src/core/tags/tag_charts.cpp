// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/tag_charts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/data/numtext.h"

namespace nalvi::tags {
namespace {

// Colours for the panels: kPoints for data points, kFitted for a single fitted curve and the
// default for a Curve, and kCurves for the three curves of the increment-versus-time plot, taken
// in order.
constexpr Rgb kPoints{40, 70, 140};
constexpr Rgb kFitted{200, 40, 40};
constexpr std::array<Rgb, 3> kCurves = {Rgb{200, 40, 40}, Rgb{20, 140, 60}, Rgb{150, 60, 170}};

// Round tick step (1, 2 or 5 times a power of ten) for about six intervals.
double tick_step(double span) {
  // The raw step is a sixth of the span, scaled by the power of ten at or below it so m lies in
  // [1, 10), then snapped to 1, 2, 5 or 10. For example, a span of 37 gives raw 6.17, p 1 and m
  // 6.17, so the step is 5. The span must be positive, which Range::settle ensures for the axes.
  const double raw = span / 6.0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  return (m < 1.5 ? 1.0 : m < 3.5 ? 2.0 : m < 7.5 ? 5.0 : 10.0) * p;
}

// Starts empty, with lo above hi, so the first finite value sets both ends. NaN and infinite
// values are ignored, so they never stretch an axis.
struct Range {
  double lo = INFINITY, hi = -INFINITY;
  void add(double v) {
    if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  }
  // Widened to round ticks; a single value gets a unit span.
  void settle() {
    // Nothing was added (lo is still infinite), so the axis falls back to [0, 1].
    if (!(lo <= hi)) lo = 0.0, hi = 1.0;
    // A near-zero span is opened to one unit. A single value of 7 becomes [6.5, 7.5]; the step is
    // then 0.2, and the axis ends at [6.4, 7.6].
    if (hi - lo < 1e-12 * std::max(1.0, std::abs(hi))) lo -= 0.5, hi += 0.5;
    const double step = tick_step(hi - lo);
    // Ends are pushed outward to multiples of the step, so the range only grows and the first tick
    // falls on a round value. For example, data from 12 to 47 gives a step of 5 and the axis [10,
    // 50].
    lo = std::floor(lo / step) * step, hi = std::ceil(hi / step) * step;
  }
};

// x and y are parallel series in data units. An empty name keeps the curve out of the legend.
struct Curve {
  std::string name;
  std::vector<double> x, y;
  Rgb colour = kFitted;
};

// One panel: its pixel rectangle, its data ranges, and the drawing of axes,
// points and curves on the pixel-coordinate surface.
class Panel {
 public:
  // The ranges are settled copies. The plot area is inset from the given rectangle: 70 pixels on
  // the left for y labels, 15 on the right, 30 on top for the title and 50 at the bottom for the x
  // ticks and title.
  Panel(Canvas& c, double left, double top, double width, double height, Range x, Range y) : c_(c), x_(x), y_(y) {
    x_.settle(), y_.settle();
    l_ = left + 70.0, r_ = left + width - 15.0, t_ = top + 30.0, b_ = top + height - 50.0;
  }
  // Linear maps from data to pixels. py is inverted because pixel y grows downward, so y_.lo lands
  // on b_. settle guarantees hi > lo, so neither divides by zero.
  double px(double x) const { return l_ + (x - x_.lo) / (x_.hi - x_.lo) * (r_ - l_); }
  double py(double y) const { return b_ - (y - y_.lo) / (y_.hi - y_.lo) * (b_ - t_); }

  void axes(const std::string& title, const std::string& x_title, const std::string& y_title) {
    c_.Line(single(l_), single(b_), single(r_), single(b_));
    c_.Line(single(l_), single(t_), single(l_), single(b_));
    const double xs = tick_step(x_.hi - x_.lo), ys = tick_step(y_.hi - y_.lo);
    // Ticks counted, not stepped: a step below the values' precision would never end.
    const auto ticks = [](const Range& r, double step) {
      // The number of intervals is rounded and capped at 1000. For example, [10, 50] with step 5
      // gives 8 intervals, so the loop draws 9 ticks.
      return std::min(1000, static_cast<int>(std::min(1000.0, std::round((r.hi - r.lo) / step))));
    };
    for (int i = 0; i <= ticks(x_, xs); ++i) {
      const double v = x_.lo + i * xs;
      const double p = px(v);
      c_.Line(single(p), single(b_), single(p), single(b_ + 5));
      // Each x label is centred under its tick. tidy rounds away drift such as 0.30000000000000004
      // left by lo + i·step.
      label(tidy(v, xs), p, b_ + 8, 0.5);
    }
    for (int i = 0; i <= ticks(y_, ys); ++i) {
      const double v = y_.lo + i * ys;
      const double p = py(v);
      c_.Line(single(l_ - 5), single(p), single(l_), single(p));
      // Anchor 1.0 right-aligns each y label 8 pixels left of the axis, raised 7 pixels beside its
      // tick.
      label(tidy(v, ys), l_ - 8, p - 7, 1.0);
    }
    // The dashed zero line is drawn only when zero lies strictly inside the y range, as on the
    // residual plots.
    if (y_.lo < 0.0 && y_.hi > 0.0) dashed_zero();
    // Only the title is bold. Bold is switched off again so the later labels are normal weight.
    c_.SetFontBold(true);
    label(title, (l_ + r_) / 2, t_ - 26, 0.5);
    c_.SetFontBold(false);
    label(x_title, (l_ + r_) / 2, b_ + 26, 0.5);
    label(y_title, l_ - 66, t_ - 16, 0.0);
  }
  void points(const std::vector<double>& x, const std::vector<double>& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Points outside the settled ranges are skipped, and so are NaN values, since every
      // comparison with NaN fails. y must have at least x.size() entries.
      if (!inside(x[i], y[i])) continue;
      // Each point is a circle of radius 3 with its centre pixel filled.
      c_.Circle(single(px(x[i])), single(py(y[i])), 3.0f, kPoints);
      c_.PSet(single(px(x[i])), single(py(y[i])), kPoints);
    }
  }
  // A polyline drawn pixel by pixel in its colour (the surface's lines are black).
  void curve(const Curve& cv) {
    for (std::size_t i = 1; i < cv.x.size(); ++i) {
      const double x0 = px(cv.x[i - 1]), y0 = py(cv.y[i - 1]), x1 = px(cv.x[i]), y1 = py(cv.y[i]);
      // The segment length in pixels is its larger extent, capped at 1e5 to bound the number of
      // samples. A segment whose length comes out NaN or infinite is skipped.
      const double length = std::min(std::max(std::abs(x1 - x0), std::abs(y1 - y0)), 1e5);
      if (!std::isfinite(length)) continue;
      // Two samples per pixel leave no gaps. A 40-pixel segment gives 80 steps and 81 pixels.
      const int steps = std::max(1, static_cast<int>(std::ceil(length * 2)));
      for (int s = 0; s <= steps; ++s) {
        const double x = x0 + (x1 - x0) * s / steps, y = y0 + (y1 - y0) * s / steps;
        // Clipping is done per pixel against the plot area, so curves running past the axes are
        // cut at the edge.
        if (x < l_ || x > r_ || y < t_ || y > b_) continue;
        c_.PSet(single(x), single(y), cv.colour);
        // A second pixel just below makes the line two pixels thick.
        c_.PSet(single(x), single(y + 1.0), cv.colour);
      }
    }
  }
  void legend(const std::vector<Curve>& curves) {
    // Legend rows start just under the top edge, 18 pixels apart. Each row has a 25-pixel swatch
    // of dots at half-pixel spacing, followed by the name.
    double y = t_ + 4;
    for (const Curve& cv : curves) {
      if (cv.name.empty()) continue;
      for (double x = r_ - 150; x < r_ - 125; x += 0.5) c_.PSet(single(x), single(y + 8), cv.colour);
      label(cv.name, r_ - 120, y, 0.0);
      y += 18;
    }
  }
  void note(const std::string& text) { label(text, (l_ + r_) / 2, (t_ + b_) / 2, 0.5); }

 private:
  bool inside(double x, double y) const { return x >= x_.lo && x <= x_.hi && y >= y_.lo && y <= y_.hi; }
  static std::string tidy(double v, double step) {
    // The number of decimals is one more than the step's order of magnitude. Step 0.2 gives
    // floor(log10 0.2) = −1, so 2 decimals; step 5 gives 1 decimal; steps of 10 or more give 0.
    return shortest_text(Round(v, std::max(0, static_cast<int>(-std::floor(std::log10(step))) + 1)));
  }
  void label(const std::string& text, double x, double y, double anchor) {
    // anchor is the fraction of the text width placed left of x: 0 starts the text at x, 0.5
    // centres it, 1 ends it there.
    c_.SetCurrentX(single(x - anchor * c_.TextWidth(text)));
    c_.SetCurrentY(single(y));
    c_.Print(text);
  }
  void dashed_zero() {
    // Dashes are 4 pixels long every 8 pixels, and the last one is clipped at the right edge.
    for (double x = l_; x < r_; x += 8)
      c_.Line(single(x), single(py(0.0)), single(std::min(x + 4, r_)), single(py(0.0)));
  }
  // Holds a reference to the canvas, so a Panel must not outlive it.
  Canvas& c_;
  Range x_, y_;
  double l_ = 0, r_ = 0, t_ = 0, b_ = 0;
};

// Output entry i comes from records[i], so the vectors stay index-aligned with the records and the
// residuals. Captureless lambdas convert to the function pointer.
std::vector<double> mapped(const std::vector<TagRecord>& r, double (*f)(const TagRecord&)) {
  std::vector<double> v;
  for (const TagRecord& x : r) v.push_back(f(x));
  return v;
}

}  // namespace

void draw_tag_plot(Canvas& canvas, TagPlot plot, const std::vector<TagRecord>& records, const TagFit& fit, double width,
                   double height) {
  // Scaling to width × height makes one unit one pixel with the origin at the top left, as
  // draw_tag_plot_at expects.
  canvas.Scale(0.0f, 0.0f, single(width), single(height));
  canvas.Cls();
  canvas.SetFontSize(9.0);
  draw_tag_plot_at(canvas, plot, records, fit, 0.0, 0.0, width, height);
}

void draw_tag_plot_at(Canvas& canvas, TagPlot plot, const std::vector<TagRecord>& records, const TagFit& fit,
                      double left, double top, double width, double height) {
  // Curves and residual points need both an estimate and residuals.
  const bool fitted = fit.estimated && !fit.residuals.empty();
  Range xr, yr;
  std::vector<double> x, y;
  std::vector<Curve> curves;
  std::string title, x_title, y_title;
  switch (plot) {
    case TagPlot::RateVsMeanLength: {
      x = mapped(records, [](const TagRecord& r) { return (r.l1 + r.l2) / 2.0; });
      // The annual rate divides by dt, which read_tag_data keeps only when it is positive.
      y = mapped(records, [](const TagRecord& r) { return r.increment() / r.dt; });
      title = "Incremento anual frente a talla media", x_title = "(L1 + L2) / 2", y_title = "ΔL / Δt";
      for (double v : x) xr.add(v);
      if (fitted) {
        // A straight line needs only its two ends, at the data's extreme x values.
        Curve c{"K·(L_inf − L)", {xr.lo, xr.hi}, {}, kFitted};
        // The Gulland-Holt regression line is used when present; otherwise the line K·(L∞ − L) is
        // built from the estimates.
        if (fit.line)
          c.y = {fit.line->intercept + fit.line->slope * xr.lo, fit.line->intercept + fit.line->slope * xr.hi};
        else c.y = {fit.k.value * (fit.linf.value - xr.lo), fit.k.value * (fit.linf.value - xr.hi)};
        if (fit.line) c.name = "Recta de Gulland-Holt";
        curves.push_back(c);
      }
      break;
    }
    case TagPlot::IncrementVsTime: {
      x = mapped(records, [](const TagRecord& r) { return r.dt; });
      y = mapped(records, [](const TagRecord& r) { return r.increment(); });
      title = "Incremento frente a tiempo en libertad", x_title = "Δt (años)", y_title = "ΔL";
      // Including 0 makes the time axis start at zero, where every fitted curve begins.
      xr.add(0.0);
      for (double v : x) xr.add(v);
      if (fitted) {
        // The curves start from the two default reference lengths and the median L1. With an even
        // count the median is the upper middle value: four lengths give index 2.
        const auto [l20, l80] = default_reference_lengths(records);
        std::vector<double> l1s;
        for (const TagRecord& r : records) l1s.push_back(r.l1);
        std::sort(l1s.begin(), l1s.end());
        const double mid = l1s[l1s.size() / 2];
        int i = 0;
        for (double l1 : {l20, mid, l80}) {
          Curve c{"L1 = " + shortest_text(Round(l1, 1)), {}, {}, kCurves[static_cast<std::size_t>(i++)]};
          // The curve uses 101 samples from 0 to the largest dt seen so far, before settle widens
          // the axis.
          for (int s = 0; s <= 100; ++s) {
            const double t = xr.hi * s / 100.0;
            c.x.push_back(t);
            c.y.push_back(vb_increment(fit.linf.value, fit.k.value, l1, t));
          }
          curves.push_back(c);
        }
      }
      break;
    }
    case TagPlot::ResidualsVsTime:
    case TagPlot::ResidualsVsLength: {
      const bool time = plot == TagPlot::ResidualsVsTime;
      x = time ? mapped(records, [](const TagRecord& r) { return r.dt; })
               : mapped(records, [](const TagRecord& r) { return r.l1; });
      y = fit.residuals;
      // Without a fit no points are drawn. The x range still comes from the records, so the empty
      // panel keeps the data's axis.
      if (!fitted) x.clear();
      title = time ? "Residuos frente a tiempo en libertad" : "Residuos frente a talla de marcado";
      x_title = time ? "Δt (años)" : "L1", y_title = "Residuo de ΔL";
      for (const TagRecord& r : records) xr.add(time ? r.dt : r.l1);
      // Including 0 lets the range reach zero. The dashed zero line still appears only if the
      // residuals lie on both sides of it.
      yr.add(0.0);
      break;
    }
    case TagPlot::MunroCv: {
      title = "Coeficiente de variación de K_i (Munro)", x_title = "L_inf", y_title = "CV";
      if (fit.munro) {
        // The curve is unnamed and alone, so no legend is drawn.
        Curve c{"", fit.munro->linf_grid, fit.munro->cv_grid, kFitted};
        curves.push_back(c);
        for (double v : c.x) xr.add(v);
        // The curve's upper reach: five times its least value keeps the minimum visible.
        double least = INFINITY;
        for (double v : c.y) least = std::min(least, v);
        // Values are capped at five times the least CV. For example, a least CV of 0.1 limits the
        // axis to 0.5, and higher parts of the curve are clipped.
        for (double v : c.y) yr.add(std::min(v, 5.0 * least));
        // The single point marks the estimated L∞ at its CV.
        if (fit.estimated) x = {fit.linf.value}, y = {fit.munro->cv};
      }
      break;
    }
  }
  // Values already added for a plot are added again here, which changes nothing.
  for (double v : x) xr.add(v);
  for (double v : y) yr.add(v);
  for (const Curve& c : curves) {
    // The Munro curve's y values were already added, capped, above; adding them again would undo
    // the cap.
    if (plot != TagPlot::MunroCv) {
      for (double v : c.y) yr.add(v);
    }
  }
  Panel p(canvas, left, top, width, height, xr, yr);
  p.axes(title, x_title, y_title);
  for (const Curve& c : curves) p.curve(c);
  p.points(x, y);
  // Only the increment-versus-time plot has several curves, and so a legend.
  if (curves.size() > 1) p.legend(curves);
  // The "no estimate" note goes only on the residual and Munro panels, since the first two still
  // show the data without a fit.
  if (!fit.estimated && plot != TagPlot::IncrementVsTime && plot != TagPlot::RateVsMeanLength) p.note("Sin estimación");
}

void draw_tag_plots(Canvas& canvas, const std::vector<TagRecord>& records, const TagFit& fit, double width,
                    double height) {
  canvas.Scale(0.0f, 0.0f, single(width), single(height));
  canvas.Cls();
  canvas.SetFontSize(9.0);
  // Each panel takes one quarter. The fourth shows the Munro CV for the Munro method and residuals
  // against L1 otherwise.
  const double w = width / 2, h = height / 2;
  const TagPlot fourth = fit.method == Method::Munro ? TagPlot::MunroCv : TagPlot::ResidualsVsLength;
  draw_tag_plot_at(canvas, TagPlot::RateVsMeanLength, records, fit, 0, 0, w, h);
  draw_tag_plot_at(canvas, TagPlot::IncrementVsTime, records, fit, w, 0, w, h);
  draw_tag_plot_at(canvas, TagPlot::ResidualsVsTime, records, fit, 0, h, w, h);
  draw_tag_plot_at(canvas, fourth, records, fit, w, h, w, h);
}

}  // namespace nalvi::tags
