// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "core/lfq/length_frequency.h"

// ELEFAN I (Pauly & David 1981): the restructured samples, the available and
// the explained sums of peaks, and the score Rn = 10^(ESP/ASP)/10 of a growth
// curve. The arithmetic is TropFishR's (lfqRestructure, lfqFitCurves) except
// where it slips from the published method; each such place says so.
namespace nalvi::lfq {

struct Restructured {
  int ma = 5;
  bool sqrt_correction = false;
  std::size_t classes = 0;
  std::vector<std::vector<double>> scores;  // scores[date][class], the restructured values
  std::vector<int> peak;                    // peak of each cell (date-major), −1 where the value is not positive
  std::vector<double> peak_max;             // highest value of each peak
  std::vector<int> peak_ties;               // cells of the peak holding that value
  double asp = 0.0;                         // available sum of peaks
};

// Restructures every sample (Gayanilo 1997, steps A–F, as TropFishR does):
// moving average over `ma` classes (odd), quotient by it and by the mean
// quotient minus 1, isolated peaks halved per adjacent zero, the last class
// set to 0 and the one before halved when negative, negatives rescaled so
// they sum to minus the positives; optionally each positive value divided by
// √(1 + 2/n) with n the count of its class (Brey et al. 1988). TropFishR takes
// n from the class as many places from the first class as the value is from
// the sample's first non-zero class; here n is that class's own count.
Restructured restructure(const LengthFrequency& data, int ma = 5, bool sqrt_correction = false);

// Somers' (1988) seasonal curve for a cohort born at `anchor` (years):
// L(t) = L∞ (1 − exp(−(K (t − a) + CK/2π sin 2π(t − ts) − CK/2π sin 2π(a − ts)))).
struct GrowthCurve {
  double linf = 0.0;
  double k = 0.0;
  double t_anchor = 0.0;  // fraction of the year at which cohorts pass length 0
  double c = 0.0;         // amplitude of the oscillation, 0 = no season
  double ts = 0.0;        // summer point, fraction of the year
};
double somers_length(const GrowthCurve& g, double anchor, double t);

// φ′ = log10 K + 2 log10 L∞ (Pauly & Munro 1984).
double phi_prime(double linf, double k);

struct CurveScore {
  double esp = 0.0;
  double asp = 0.0;
  double rn = 0.0;  // 10^(ESP/ASP)/10, not rounded (TropFishR rounds it to 3 decimals)
  int agemax = 0;   // ⌈−ln 0.05 / K⌉: ages beyond are not followed
  int cohorts = 0;  // cohorts anchored through the samples
};

// The score of growth curves on one restructured data set. Not shareable
// between threads (it keeps scratch space); copy it for each.
class Scorer {
 public:
  Scorer(const LengthFrequency& data, const Restructured& r);
  CurveScore score(const GrowthCurve& g);
  double rn(const GrowthCurve& g) { return score(g).rn; }
  // The cells (date, class) that the curves of `g` pass through.
  std::vector<std::pair<std::size_t, std::size_t>> hits(const GrowthCurve& g);
  // The anchor times of the cohorts of `g` (years), oldest first.
  std::vector<double> anchors(const GrowthCurve& g) const;

 private:
  void mark(const GrowthCurve& g);
  void fill_anchors(const GrowthCurve& g, std::vector<double>& a) const;
  const Restructured* r_;
  std::vector<double> times_;
  std::vector<double> lower_, upper_;
  double tmax_ = 0.0, span_ = 0.0;
  std::vector<double> sin_t_, sin_a_;  // the date's and the cohort's factor of exp(−K (t − a) ...)
  std::vector<double> anchors_;
  std::vector<unsigned> stamp_;       // cell marked in call `call_`
  std::vector<unsigned> peak_stamp_;  // peak touched in call `call_`
  std::vector<int> peak_hits_;
  std::vector<double> peak_first_;
  std::vector<std::size_t> marked_;
  std::vector<int> touched_;
  unsigned call_ = 0;
};

}  // namespace nalvi::lfq
