// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/plot.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/charts/distinct_pairs.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "render/chart_export.h"

namespace nalvi::plot {
namespace {

// Sizes in logical pixels; an export at scale 2 doubles them all.
constexpr double kLabelPx = 12;
constexpr double kTitlePx = 14;
constexpr double kTick = 5;
constexpr double kGap = 6;
constexpr double kPadFraction = 0.04;  // room between the data and the axes
constexpr double kSwatch = 26;

QFont font_px(double px, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(static_cast<int>(std::lround(px)));
  f.setBold(bold);
  return f;
}

struct Extent {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return !(lo <= hi); }
};

// The extent of every value drawn, widened by a margin so that markers at the
// extremes stay inside the axes; a single value gets a unit-sized span.
Axis axis_for(Extent e) {
  if (e.empty()) return nice_axis(0, 1);
  double span = e.hi - e.lo;
  if (span <= 0) span = std::max(1.0, std::fabs(e.lo) * 0.1) / kPadFraction / 2;
  return nice_axis(e.lo - span * kPadFraction, e.hi + span * kPadFraction);
}

QString tick_text(double v, int decimals) { return QString::number(v, 'f', decimals); }

struct Entry {
  enum Kind { Points, Line, Fill } kind;
  const void* series;
  QString name;
};

std::vector<Entry> legend_entries(const Plot& plot) {
  std::vector<Entry> out;
  for (const auto& s : plot.points) {
    if (!s.name.isEmpty()) out.push_back({Entry::Points, &s, s.name});
  }
  for (const auto& s : plot.lines) {
    if (!s.name.isEmpty()) out.push_back({Entry::Line, &s, s.name});
  }
  for (const auto& s : plot.bands) {
    if (!s.name.isEmpty()) out.push_back({Entry::Fill, &s, s.name});
  }
  if (out.size() < 2) out.clear();
  return out;
}

QColor with_alpha(QColor c, double opacity) {
  c.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

void draw_marker(QPainter& p, Marker m, QPointF at, double size) {
  const double r = size / 2;
  switch (m) {
    case Marker::Circle:
      p.drawEllipse(at, r, r);
      break;
    case Marker::Square:
      p.drawRect(QRectF(at.x() - r, at.y() - r, size, size));
      break;
    case Marker::Triangle: {
      const QPointF tri[3] = {
          {at.x(), at.y() - r * 1.15}, {at.x() - r * 1.1, at.y() + r * 0.8}, {at.x() + r * 1.1, at.y() + r * 0.8}};
      p.drawPolygon(tri, 3);
      break;
    }
    case Marker::Diamond: {
      const QPointF dia[4] = {{at.x(), at.y() - r * 1.25},
                              {at.x() + r * 1.25, at.y()},
                              {at.x(), at.y() + r * 1.25},
                              {at.x() - r * 1.25, at.y()}};
      p.drawPolygon(dia, 4);
      break;
    }
  }
}

// The opacity of `count` layers of opacity `a`.
double piled(double a, double count) { return count == 1.0 ? a : 1.0 - std::pow(1.0 - std::clamp(a, 0.0, 1.0), count); }

void set_point_style(QPainter& p, const PointSeries& s, double count = 1.0) {
  p.setPen(QPen(with_alpha(s.colour, piled(std::min(1.0, s.opacity * 2), count)), 1.0));
  p.setBrush(with_alpha(s.colour, piled(s.opacity, count)));
}

double count_of(const PointSeries& s, std::size_t i) { return i < s.count.size() ? s.count[i] : 1.0; }

// A marker drawn into a small transparent image at device resolution,
// centred on a pixel corner: stamped at whole device pixels, it lays down
// what drawing the marker there would.
class Stamp {
 public:
  Stamp(const PointSeries& s, double count, double dpr) {
    // The diamond reaches 1.25 half-widths, the outline half a pixel beyond.
    half_ = static_cast<int>(std::ceil((s.size * 0.625 + 1.5) * dpr));
    image_ = QImage(2 * half_, 2 * half_, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    image_.setDevicePixelRatio(dpr);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing, true);
    set_point_style(p, s, count);
    draw_marker(p, s.marker, QPointF(half_ / dpr, half_ / dpr), s.size);
  }
  // Stamps the marker centred on device pixel corner (x, y).
  void at(QPainter& p, double x, double y, double dpr) const {
    p.drawImage(QPointF((x - half_) / dpr, (y - half_) / dpr), image_);
  }

 private:
  int half_ = 0;
  QImage image_;
};

// The markers of a series. One that stands for several rows is drawn once,
// as dark as that many markers piled up. When the series carries counts
// (a large data file, see keep_distinct), markers that fall on the same
// device pixel are piled into one as well, so that the drawing costs at most
// one marker per pixel of the axes whatever the number of rows; the markers
// move by at most half a pixel. On a bitmap those markers are stamped from
// one image per count, far faster than drawing each outline and fill.
void draw_points(QPainter& p, const Layout& L, const PointSeries& s) {
  const std::size_t n = std::min(s.x.size(), s.y.size());
  if (s.count.empty()) {
    set_point_style(p, s);
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isfinite(s.x[i]) && std::isfinite(s.y[i]))
        draw_marker(p, s.marker, {L.px(s.x[i]), L.py(s.y[i])}, s.size);
    }
    return;
  }
  // One pile per device pixel over the axes and a marker's width around
  // them; a marker further out would be clipped whole.
  const double dpr = p.device()->devicePixelRatioF();
  const int margin = static_cast<int>(std::ceil(s.size * dpr)) + 1;
  const double left = std::floor(L.frame.left() * dpr) - margin, top = std::floor(L.frame.top() * dpr) - margin;
  const auto w = static_cast<std::size_t>(std::ceil(L.frame.width() * dpr)) + 2 * static_cast<std::size_t>(margin) + 1;
  const auto h = static_cast<std::size_t>(std::ceil(L.frame.height() * dpr)) + 2 * static_cast<std::size_t>(margin) + 1;
  std::vector<std::uint32_t> pile_at(w * h, 0);  // 1 + index of the pixel's pile; 0 none
  ChartPoints piles;
  for (std::size_t i = 0; i < n; ++i) {
    const double gx = std::round(L.px(s.x[i]) * dpr) - left, gy = std::round(L.py(s.y[i]) * dpr) - top;
    if (!(gx >= 0 && gx < static_cast<double>(w) && gy >= 0 && gy < static_cast<double>(h))) continue;
    std::uint32_t& at = pile_at[static_cast<std::size_t>(gy) * w + static_cast<std::size_t>(gx)];
    if (at == 0) {
      piles.x.push_back(gx + left);
      piles.y.push_back(gy + top);
      piles.count.push_back(count_of(s, i));
      at = static_cast<std::uint32_t>(piles.x.size());
    } else {
      piles.count[at - 1] += count_of(s, i);
    }
  }
  // Drawn by count, so the style changes once per count (markers of one
  // colour pile up to the same picture in any order). Past the count at which
  // a pile is opaque to within a level of 8-bit colour, one look serves all.
  const double a = std::clamp(s.opacity, 0.01, 1.0);
  const double opaque = std::ceil(std::log(1.0 / 512) / std::log(1.0 - std::min(a, 0.999)));
  std::vector<std::size_t> order(piles.x.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto look = [&](std::size_t i) { return std::min(piles.count[i], opaque); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return look(i) < look(j); });
  const bool bitmap = p.paintEngine() != nullptr && p.paintEngine()->type() == QPaintEngine::Raster;
  std::optional<Stamp> stamp;
  double styled = -1.0;
  for (const std::size_t i : order) {
    const double c = look(i);
    if (c != styled) {
      styled = c;
      if (bitmap) {
        stamp.emplace(s, c, dpr);
      } else {
        set_point_style(p, s, c);
      }
    }
    if (bitmap) {
      stamp->at(p, piles.x[i], piles.y[i], dpr);
    } else {
      draw_marker(p, s.marker, {piles.x[i] / dpr, piles.y[i] / dpr}, s.size);
    }
  }
}

QPen line_pen(const LineSeries& s) {
  QPen pen(s.colour, s.width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
  // Patterns in units of the pen's width, as Qt takes them.
  switch (s.stroke) {
    case Stroke::Solid:
      break;
    case Stroke::Dashed:
      pen.setDashPattern({4.0, 3.0});
      break;
    case Stroke::Dotted:
      pen.setDashPattern({1.0, 2.0});
      break;
    case Stroke::DashDot:
      pen.setDashPattern({5.0, 2.0, 1.0, 2.0});
      break;
    case Stroke::DashDotDot:
      pen.setDashPattern({5.0, 2.0, 1.0, 2.0, 1.0, 2.0});
      break;
    case Stroke::LongDash:
      pen.setDashPattern({8.0, 3.0});
      break;
  }
  return pen;
}

// A line is broken where a value is not finite, so a gap in the data never
// draws as a jump to a far-off point.
std::vector<QPolygonF> line_pieces(const Layout& L, const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<QPolygonF> pieces(1);
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(x[i]) && std::isfinite(y[i])) {
      pieces.back() << QPointF(L.px(x[i]), L.py(y[i]));
    } else if (!pieces.back().isEmpty()) {
      pieces.emplace_back();
    }
  }
  std::erase_if(pieces, [](const QPolygonF& q) { return q.size() < 2; });
  return pieces;
}

QPolygonF band_polygon(const Layout& L, const Band& b) {
  QPolygonF poly;
  const std::size_t n = std::min({b.x.size(), b.lower.size(), b.upper.size()});
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isfinite(b.x[i]) && std::isfinite(b.upper[i]) && std::isfinite(b.lower[i]))
      poly << QPointF(L.px(b.x[i]), L.py(b.upper[i]));
  }
  for (std::size_t i = n; i-- > 0;) {
    if (std::isfinite(b.x[i]) && std::isfinite(b.upper[i]) && std::isfinite(b.lower[i]))
      poly << QPointF(L.px(b.x[i]), L.py(b.lower[i]));
  }
  return poly;
}

void draw_legend(QPainter& p, const Layout& L, const Plot& plot, const std::vector<Entry>& entries) {
  const QFont f = font_px(kLabelPx);
  const QFontMetricsF fm(f, p.device());
  const double row = fm.height() + 4;
  double text_w = 0;
  for (const auto& e : entries) text_w = std::max(text_w, fm.horizontalAdvance(e.name));
  const QSizeF box(kGap + kSwatch + kGap + text_w + kGap, row * static_cast<double>(entries.size()) + kGap);
  const double inset = 8;
  const QRectF& fr = L.frame;
  const std::array<QPointF, 4> corners = {QPointF(fr.left() + inset, fr.top() + inset),
                                          QPointF(fr.right() - inset - box.width(), fr.bottom() - inset - box.height()),
                                          QPointF(fr.right() - inset - box.width(), fr.top() + inset),
                                          QPointF(fr.left() + inset, fr.bottom() - inset - box.height())};
  // The corner that hides the least: each point marker, each sample along a
  // line and each sample of the legend's area inside a band counts once.
  std::vector<QPolygonF> band_shapes;
  for (const auto& b : plot.bands) band_shapes.push_back(band_polygon(L, b));
  std::size_t best = 0;
  long fewest = std::numeric_limits<long>::max();
  for (std::size_t c = 0; c < corners.size(); ++c) {
    const QRectF r(corners[c], box);
    long hidden = 0;
    for (const auto& s : plot.points) {
      for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
        if (r.contains(L.px(s.x[i]), L.py(s.y[i]))) hidden += static_cast<long>(count_of(s, i));
      }
    }
    for (const auto& s : plot.lines) {
      for (const QPolygonF& piece : line_pieces(L, s.x, s.y)) {
        for (qsizetype i = 1; i < piece.size(); ++i) {
          for (int k = 0; k < 16; ++k) {
            if (r.contains(piece[i - 1] + (piece[i] - piece[i - 1]) * (k / 16.0))) ++hidden;
          }
        }
      }
    }
    for (const QPolygonF& shape : band_shapes) {
      for (int i = 0; i <= 4; ++i) {
        for (int j = 0; j <= 4; ++j) {
          if (shape.containsPoint(QPointF(r.left() + r.width() * i / 4, r.top() + r.height() * j / 4), Qt::OddEvenFill))
            ++hidden;
        }
      }
    }
    if (hidden < fewest) {
      fewest = hidden;
      best = c;
    }
  }
  const QRectF r(QPointF(std::round(corners[best].x()), std::round(corners[best].y())),
                 QSizeF(std::round(box.width()), std::round(box.height())));
  p.setPen(QPen(QColor(150, 150, 150), 1.0));
  p.setBrush(QColor(255, 255, 255, 225));
  p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
  p.setFont(f);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const double top = r.top() + kGap / 2 + row * static_cast<double>(i);
    const QRectF swatch(r.left() + kGap, top + 2, kSwatch, row - 4);
    const QPointF mid = swatch.center();
    switch (e.kind) {
      case Entry::Points: {
        const auto& s = *static_cast<const PointSeries*>(e.series);
        set_point_style(p, s);
        draw_marker(p, s.marker, mid, s.size);
        break;
      }
      case Entry::Line: {
        const auto& s = *static_cast<const LineSeries*>(e.series);
        p.setPen(line_pen(s));
        p.drawLine(QPointF(swatch.left(), mid.y()), QPointF(swatch.right(), mid.y()));
        break;
      }
      case Entry::Fill: {
        const auto& s = *static_cast<const Band*>(e.series);
        p.setPen(Qt::NoPen);
        p.setBrush(with_alpha(s.colour, s.opacity));
        p.drawRect(swatch);
        break;
      }
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(swatch.right() + kGap, top, text_w + kGap, row), Qt::AlignLeft | Qt::AlignVCenter, e.name);
  }
}

}  // namespace

void keep_distinct(Plot& plot) {
  for (auto& s : plot.points) {
    if (!s.count.empty() || std::min(s.x.size(), s.y.size()) <= kEveryRowUpTo) continue;
    ChartPoints d = distinct_pairs(s.x, s.y);
    s.x = std::move(d.x);
    s.y = std::move(d.y);
    s.count = std::move(d.count);
  }
}

double Layout::px(double v) const { return frame.left() + (v - x.lo) / (x.hi - x.lo) * frame.width(); }

double Layout::py(double v) const { return frame.bottom() - (v - y.lo) / (y.hi - y.lo) * frame.height(); }

Axis nice_axis(double lo, double hi, int target) {
  Axis a;
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = 0, hi = 1;
  if (hi < lo) std::swap(lo, hi);
  if (hi - lo <= 0) {
    const double half = std::max(0.5, std::fabs(lo) * 0.05);
    lo -= half;
    hi += half;
  }
  a.lo = lo;
  a.hi = hi;
  const double rough = (hi - lo) / std::max(1, target);
  const double mag = std::pow(10.0, std::floor(std::log10(rough)));
  const double norm = rough / mag;
  const double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
  // Ticks by count: k·step for whole k from first to last. Past 2^52 steps
  // from zero, neighbouring k are no longer distinct doubles and the ticks
  // would not advance; such an axis (values far larger than their spread,
  // or a spread too wide to compute) cannot be drawn.
  const double first = std::ceil(lo / step - 1e-9);
  const double last = std::floor(hi / step + 1e-9);
  constexpr double kExactWhole = 4503599627370496.0;  // 2^52
  if (!std::isfinite(step) || !(step > 0) || !(std::fabs(first) < kExactWhole) || !(std::fabs(last) < kExactWhole) ||
      !(last - first <= 10.0 * std::max(1, target))) {
    throw Failure("No se puede dibujar el gráfico: un eje va de " + shortest_text(lo) + " a " + shortest_text(hi) +
                  ", valores demasiado grandes para la diferencia entre ellos.");
  }
  // Decimals of the step, worked out in doubles: a tiny step must not overflow an int.
  const double exponent = std::floor(std::log10(step) + 1e-9);
  a.decimals = exponent < 0 ? static_cast<int>(std::min(-exponent, 20.0)) : 0;
  const auto count = static_cast<long long>(last - first) + 1;
  for (long long i = 0; i < count; ++i) {
    double t = (first + static_cast<double>(i)) * step;
    if (std::fabs(t) < step * 1e-9) t = 0;  // never "-0"
    a.ticks.push_back(t);
  }
  return a;
}

Layout layout(const Plot& plot, const QRectF& area, QPainter& painter) {
  Extent ex, ey;
  for (const auto& s : plot.points) {
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) ex.add(s.x[i]), ey.add(s.y[i]);
    }
  }
  for (const auto& s : plot.lines) {
    for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
      if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) ex.add(s.x[i]), ey.add(s.y[i]);
    }
  }
  for (const auto& b : plot.bands) {
    for (std::size_t i = 0; i < std::min({b.x.size(), b.lower.size(), b.upper.size()}); ++i) {
      if (std::isfinite(b.x[i]) && std::isfinite(b.lower[i]) && std::isfinite(b.upper[i])) {
        ex.add(b.x[i]);
        ey.add(b.lower[i]);
        ey.add(b.upper[i]);
      }
    }
  }
  Layout L;
  L.x = axis_for(ex);
  L.y = axis_for(ey);

  const QFontMetricsF label(font_px(kLabelPx), painter.device());
  const QFontMetricsF title(font_px(kTitlePx, true), painter.device());
  double y_label_w = 0;
  for (double t : L.y.ticks) y_label_w = std::max(y_label_w, label.horizontalAdvance(tick_text(t, L.y.decimals)));
  const double x_last_w = L.x.ticks.empty() ? 0 : label.horizontalAdvance(tick_text(L.x.ticks.back(), L.x.decimals));

  const double left = kGap + (plot.y_title.isEmpty() ? 0 : label.height() + kGap) + y_label_w + kGap + kTick;
  const double bottom = kTick + kGap / 2 + label.height() + (plot.x_title.isEmpty() ? 0 : kGap + label.height()) + kGap;
  const double top = plot.title.isEmpty() ? 2 * kGap + label.height() / 2 : title.height() + 2 * kGap;
  const double right = std::max(2 * kGap, x_last_w / 2 + kGap);
  // Whole pixels, so the one-pixel frame lines fall on a single pixel row.
  const double l = std::round(area.left() + left), t = std::round(area.top() + top);
  const double r = std::round(area.right() - right), b = std::round(area.bottom() - bottom);
  L.frame = QRectF(l, t, std::max(1.0, r - l), std::max(1.0, b - t));
  return L;
}

void draw(QPainter& p, const QRectF& area, const Plot& plot) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(area, Qt::white);
  const Layout L = layout(plot, area, p);
  const QRectF& fr = L.frame;

  // Faint grid at the ticks, under the data.
  p.setPen(QPen(QColor(232, 232, 232), 1.0));
  for (double t : L.x.ticks)
    p.drawLine(QPointF(std::round(L.px(t)) + 0.5, fr.top()), QPointF(std::round(L.px(t)) + 0.5, fr.bottom()));
  for (double t : L.y.ticks)
    p.drawLine(QPointF(fr.left(), std::round(L.py(t)) + 0.5), QPointF(fr.right(), std::round(L.py(t)) + 0.5));

  p.save();
  p.setClipRect(fr);
  for (const auto& b : plot.bands) {
    p.setPen(Qt::NoPen);
    p.setBrush(with_alpha(b.colour, b.opacity));
    p.drawPolygon(band_polygon(L, b));
  }
  // The curves over the points: with thousands of fish the points cover the
  // whole band of the data, and a curve under them would not be seen.
  for (const auto& s : plot.points) draw_points(p, L, s);
  p.setBrush(Qt::NoBrush);
  for (const auto& s : plot.lines) {
    p.setPen(line_pen(s));
    for (const QPolygonF& piece : line_pieces(L, s.x, s.y)) p.drawPolyline(piece);
  }
  p.restore();

  // Frame, ticks and their labels.
  p.setPen(QPen(Qt::black, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(fr.adjusted(0.5, 0.5, -0.5, -0.5));
  const QFont label_font = font_px(kLabelPx);
  const QFontMetricsF fm(label_font, p.device());
  p.setFont(label_font);
  for (double t : L.x.ticks) {
    const double c = std::round(L.px(t)) + 0.5;
    p.drawLine(QPointF(c, fr.bottom()), QPointF(c, fr.bottom() + kTick));
    const QString text = tick_text(t, L.x.decimals);
    const double w = fm.horizontalAdvance(text);
    p.drawText(QRectF(c - w / 2 - 2, fr.bottom() + kTick + kGap / 2, w + 4, fm.height()), Qt::AlignCenter, text);
  }
  for (double t : L.y.ticks) {
    const double r = std::round(L.py(t)) + 0.5;
    p.drawLine(QPointF(fr.left() - kTick, r), QPointF(fr.left(), r));
    const QString text = tick_text(t, L.y.decimals);
    p.drawText(QRectF(area.left(), r - fm.height() / 2, fr.left() - kTick - kGap - area.left(), fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // Axis titles: x centred below the tick labels, y turned to read upwards.
  if (!plot.x_title.isEmpty()) {
    const double top = fr.bottom() + kTick + kGap / 2 + fm.height() + kGap;
    p.drawText(QRectF(fr.left(), top, fr.width(), fm.height()), Qt::AlignCenter, plot.x_title);
  }
  if (!plot.y_title.isEmpty()) {
    p.save();
    p.translate(area.left() + kGap + fm.height() / 2, fr.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-fr.height() / 2, -fm.height() / 2, fr.height(), fm.height()), Qt::AlignCenter, plot.y_title);
    p.restore();
  }
  if (!plot.title.isEmpty()) {
    p.setFont(font_px(kTitlePx, true));
    p.drawText(QRectF(area.left(), area.top() + kGap, area.width(), fr.top() - area.top() - kGap), Qt::AlignCenter,
               plot.title);
  }

  const std::vector<Entry> entries = legend_entries(plot);
  if (!entries.empty()) draw_legend(p, L, plot, entries);
  p.restore();
}

QImage image(const Plot& plot, QSize size, double scale) {
  const QSize pixels(static_cast<int>(std::lround(size.width() * scale)),
                     static_cast<int>(std::lround(size.height() * scale)));
  QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::white);
  QPainter p(&img);
  draw(p, QRectF(QPointF(0, 0), QSizeF(size)), plot);
  p.end();
  return img;
}

QByteArray png_bytes(const Plot& plot, QSize size, double scale) {
  QImage img = image(plot, size, scale).convertToFormat(QImage::Format_RGB32);
  // Viewers size a picture by its own resolution: an export at scale 2 is
  // the same picture at twice the dots per inch.
  const int dpm = static_cast<int>(std::lround(96.0 / 0.0254 * scale));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  img.setDevicePixelRatio(1.0);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return bytes;
}

QByteArray svg_bytes(const Plot& plot, QSize size) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator gen;
  gen.setOutputDevice(&buffer);
  gen.setSize(size);
  gen.setViewBox(QRect(QPoint(0, 0), size));
  gen.setResolution(96);
  gen.setTitle(plot.title);
  QPainter p(&gen);
  draw(p, QRectF(QPointF(0, 0), QSizeF(size)), plot);
  p.end();
  return bytes;
}

void save_png(const Plot& plot, const std::string& path, QSize size, double scale) {
  save_bytes(png_bytes(plot, size, scale), path, "la imagen");
}

void save_svg(const Plot& plot, const std::string& path, QSize size) {
  save_bytes(svg_bytes(plot, size), path, "la imagen");
}

}  // namespace nalvi::plot
