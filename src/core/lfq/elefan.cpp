// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lfq/elefan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/data/failure.h"

namespace nalvi::lfq {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// One sample restructured, between its first and last non-zero classes.
void restructure_sample(const std::vector<double>& counts, int ma, bool sqrt_correction, std::vector<double>& out) {
  out.assign(counts.size(), 0.0);
  std::size_t first = counts.size(), last = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] != 0.0) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first == counts.size()) return;  // a sample without fish adds nothing
  const auto n = static_cast<long>(last - first + 1);
  const long pm = (ma - 1) / 2;
  const double* v = counts.data() + first;
  std::vector<double> af(static_cast<std::size_t>(n)), fs(static_cast<std::size_t>(n));
  std::vector<int> nz(static_cast<std::size_t>(n));
  // A: moving average over ma classes (classes outside the run count as zeros);
  // B: quotient of each count by it. nz: zero neighbours, outside ones included.
  for (long j = 0; j < n; ++j) {
    const long lo = std::max(0L, j - pm), hi = std::min(n - 1, j + pm);
    double sum = 0.0;
    int zeros = 0;
    for (long i = lo; i <= hi; ++i) {
      sum += v[i];
      if (i != j && v[i] == 0.0) ++zeros;
    }
    nz[static_cast<std::size_t>(j)] = zeros + (ma - static_cast<int>(hi - lo + 1));
    const double q = v[j] / (sum / ma);
    af[static_cast<std::size_t>(j)] = std::isfinite(q) ? q : 0.0;  // 0/0 where all neighbours are empty
  }
  double mean = 0.0;
  for (double a : af) mean += a;
  mean /= static_cast<double>(n);
  // C: divided by the mean quotient, minus 1.
  for (long j = 0; j < n; ++j) fs[static_cast<std::size_t>(j)] = af[static_cast<std::size_t>(j)] / mean - 1.0;
  // D, E: an isolated peak is halved for each zero beside it.
  for (long j = 0; j < n; ++j) {
    auto& f = fs[static_cast<std::size_t>(j)];
    if (f > 0.0) f = f * std::ldexp(1.0, -nz[static_cast<std::size_t>(j)]);
  }
  if (fs[static_cast<std::size_t>(n - 1)] < 0.0) fs[static_cast<std::size_t>(n - 1)] = 0.0;
  if (n >= 2 && fs[static_cast<std::size_t>(n - 2)] < 0.0) fs[static_cast<std::size_t>(n - 2)] *= 0.5;
  // F: negatives rescaled so that positives and negatives balance; a class
  // with no fish amid others (value −1) is set to 0 first.
  double spv = 0.0, snv = 0.0;
  for (double f : fs) {
    if (f > 0.0) spv += f;
    if (f < 0.0) snv += f;
  }
  for (double& f : fs) {
    if (1.0 + f < 1e-8) f = 0.0;
  }
  if (snv < 0.0) {
    const double ratio = spv / -snv;
    for (double& f : fs) {
      if (f < 0.0) f = f * ratio;
    }
  }
  if (sqrt_correction) {
    // Brey et al. (1988): F / √(1 + 2/n), n the class's own count.
    for (long j = 0; j < n; ++j) {
      auto& f = fs[static_cast<std::size_t>(j)];
      if (f > 0.0) f = f / std::sqrt(1.0 + 2.0 / v[j]);
    }
  }
  std::copy(fs.begin(), fs.end(), out.begin() + static_cast<long>(first));
}

}  // namespace

Restructured restructure(const LengthFrequency& data, int ma, bool sqrt_correction) {
  if (ma < 1 || ma % 2 == 0) throw Failure("La media móvil debe abarcar un número impar de clases.");
  Restructured r;
  r.ma = ma;
  r.sqrt_correction = sqrt_correction;
  r.classes = data.classes();
  r.scores.resize(data.samples());
  r.peak.assign(data.samples() * data.classes(), -1);
  for (std::size_t s = 0; s < data.samples(); ++s) {
    restructure_sample(data.counts[s], ma, sqrt_correction, r.scores[s]);
    // A peak is a run of positive values within one sample; ASP adds the
    // highest value of every peak.
    const auto& f = r.scores[s];
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (!(f[i] > 0.0)) continue;
      if (i == 0 || !(f[i - 1] > 0.0)) {
        r.peak_max.push_back(f[i]);
        r.peak_ties.push_back(0);
      }
      const int p = static_cast<int>(r.peak_max.size()) - 1;
      r.peak[s * r.classes + i] = p;
      r.peak_max[static_cast<std::size_t>(p)] = std::max(r.peak_max[static_cast<std::size_t>(p)], f[i]);
    }
  }
  for (std::size_t c = 0; c < r.peak.size(); ++c) {
    const int p = r.peak[c];
    if (p >= 0 && r.scores[c / r.classes][c % r.classes] == r.peak_max[static_cast<std::size_t>(p)]) {
      ++r.peak_ties[static_cast<std::size_t>(p)];
    }
  }
  for (double m : r.peak_max) r.asp += m;
  return r;
}

double somers_length(const GrowthCurve& g, double anchor, double t) {
  const double ck = (g.c * g.k) / kTwoPi;
  return g.linf * (1.0 - std::exp(-(g.k * (t - anchor) + ck * std::sin(kTwoPi * (t - g.ts)) -
                                    ck * std::sin(kTwoPi * (anchor - g.ts)))));
}

double phi_prime(double linf, double k) { return std::log10(k) + 2.0 * std::log10(linf); }

Scorer::Scorer(const LengthFrequency& data, const Restructured& r) : r_(&r), times_(data.times) {
  // Class limits as TropFishR sets them: half the distance to each neighbour.
  const auto& m = data.midpoints;
  const std::size_t n = m.size();
  lower_.resize(n);
  upper_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    lower_[i] = m[i] - (i == 0 ? m[1] - m[0] : m[i] - m[i - 1]) / 2.0;
    upper_[i] = m[i] + (i + 1 == n ? m[n - 1] - m[n - 2] : m[i + 1] - m[i]) / 2.0;
  }
  tmax_ = *std::max_element(times_.begin(), times_.end());
  span_ = tmax_ - *std::min_element(times_.begin(), times_.end());
  sin_t_.resize(times_.size());
  stamp_.assign(r.peak.size(), 0);
  peak_stamp_.assign(r.peak_max.size(), 0);
  peak_hits_.assign(r.peak_max.size(), 0);
  peak_first_.assign(r.peak_max.size(), 0.0);
}

namespace {
int agemax_of(const GrowthCurve& g) {
  if (!(g.linf > 0.0) || !(g.k > 0.0) || !std::isfinite(g.linf) || !std::isfinite(g.k)) {
    throw Failure("L∞ y K deben ser mayores que cero.");
  }
  // TropFishR: the age at 95 % of L∞, written ⌈(1/−K) ln(1 − 0.95 L∞/L∞)⌉.
  const double years = std::ceil((1.0 / -g.k) * std::log(1.0 - ((g.linf * 0.95) / g.linf)));
  // A bound on the work of one score: K = 0.0006 already follows each cohort 5000 years.
  if (!(years <= 5000.0)) throw Failure("K es demasiado pequeño: cada cohorte se seguiría más de 5000 años.");
  return static_cast<int>(years);
}
}  // namespace

void Scorer::fill_anchors(const GrowthCurve& g, std::vector<double>& a) const {
  const int agemax = agemax_of(g);
  const double ncohort = agemax + std::ceil(span_);
  const double from = std::floor(tmax_ - ncohort), to = std::floor(tmax_);
  // The anchor's fraction of the year, wrapped into [0, 1) as TropFishR wraps it.
  const double frac = std::fmod(g.t_anchor + 1e6, 1.0);
  a.clear();
  for (double y = from; y <= to; y += 1.0) a.push_back(y + frac);
}

std::vector<double> Scorer::anchors(const GrowthCurve& g) const {
  std::vector<double> a;
  fill_anchors(g, a);
  return a;
}

void Scorer::mark(const GrowthCurve& g) {
  if (!(g.linf > 0.0) || !(g.k > 0.0) || !std::isfinite(g.linf) || !std::isfinite(g.k)) {
    throw Failure("L∞ y K deben ser mayores que cero.");
  }
  ++call_;
  if (call_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0);
    std::fill(peak_stamp_.begin(), peak_stamp_.end(), 0);
    call_ = 1;
  }
  marked_.clear();
  const int agemax = agemax_of(g);
  fill_anchors(g, anchors_);
  const std::vector<double>& a = anchors_;
  const double ck = (g.c * g.k) / kTwoPi;
  const bool seasonal = g.c != 0.0;
  // exp(−(K (t − a) + ck sin 2π(t − ts) − ck sin 2π(a − ts))) split into a
  // factor of the date and one of the cohort, both taken from the last
  // sample so that neither overflows: one product per date and cohort
  // instead of an exponential (the score of one curve falls from about 8 to
  // 2 µs on 72 classes × 25 dates, bench_lfq).
  sin_a_.resize(a.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double s = seasonal ? std::sin(kTwoPi * (a[k] - g.ts)) : 0.0;
    sin_a_[k] = std::exp(g.k * (a[k] - tmax_) + ck * s);
  }
  for (std::size_t j = 0; j < times_.size(); ++j) {
    const double s = seasonal ? std::sin(kTwoPi * (times_[j] - g.ts)) : 0.0;
    sin_t_[j] = std::exp(-(g.k * (times_[j] - tmax_)) - ck * s);
  }
  const std::size_t nc = r_->classes;
  const double first_lower = lower_.front(), last_upper = upper_.back();
  const double per_width = static_cast<double>(nc) / (last_upper - first_lower);
  for (std::size_t j = 0; j < times_.size(); ++j) {
    const double t = times_[j];
    for (std::size_t k = 0; k < a.size(); ++k) {
      const double age = t - a[k];
      if (!(age <= agemax && age > 0.0)) continue;
      const double len = g.linf * (1.0 - sin_t_[j] * sin_a_[k]);
      if (!(len >= first_lower) || len >= last_upper) continue;
      // The class whose limits hold the length; with limits computed from
      // neighbouring midpoints a length can sit in two, as in TropFishR.
      const auto i = std::min(static_cast<std::size_t>((len - first_lower) * per_width), nc - 1);
      for (std::size_t c = i > 0 ? i - 1 : 0; c < std::min(i + 2, nc); ++c) {
        if (lower_[c] <= len && upper_[c] > len) {
          const std::size_t cell = j * nc + c;
          if (stamp_[cell] != call_) {
            stamp_[cell] = call_;
            marked_.push_back(cell);
          }
        }
      }
    }
  }
}

CurveScore Scorer::score(const GrowthCurve& g) {
  mark(g);
  CurveScore s;
  s.agemax = agemax_of(g);
  s.cohorts = static_cast<int>(anchors_.size());
  s.asp = r_->asp;
  // Every hit cell counts its value, except that a peak counts once: its hit
  // value when one cell of it is hit, its highest value when several are.
  double esp = 0.0;
  const std::size_t nc = r_->classes;
  touched_.clear();
  for (std::size_t cell : marked_) {
    const double f = r_->scores[cell / nc][cell % nc];
    const int p = r_->peak[cell];
    if (p < 0) {
      esp += f;
      continue;
    }
    const auto pi = static_cast<std::size_t>(p);
    if (peak_stamp_[pi] != call_) {
      peak_stamp_[pi] = call_;
      peak_hits_[pi] = 0;
      peak_first_[pi] = f;
      touched_.push_back(p);
    }
    ++peak_hits_[pi];
  }
  for (int p : touched_) {
    const auto pi = static_cast<std::size_t>(p);
    esp += peak_hits_[pi] == 1 ? peak_first_[pi] : r_->peak_max[pi] * r_->peak_ties[pi];
  }
  s.esp = esp;
  if (!(s.asp > 0.0)) throw Failure("Las muestras reestructuradas no tienen picos: no se puede puntuar ninguna curva.");
  s.rn = std::pow(10.0, esp / s.asp) / 10.0;
  return s;
}

std::vector<std::pair<std::size_t, std::size_t>> Scorer::hits(const GrowthCurve& g) {
  mark(g);
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t cell : marked_) out.emplace_back(cell / r_->classes, cell % r_->classes);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace nalvi::lfq
