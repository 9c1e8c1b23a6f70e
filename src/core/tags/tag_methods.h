// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/tags/tag_data.h"

// Growth from tag-recapture increments: Gulland-Holt, Munro, Fabens and
// Francis's GROTAG. Every method gives one result type that the window,
// nalvi-cli and the tests read; nothing here formats numbers.
namespace nalvi::tags {

enum class Method { GullandHolt, Munro, Fabens, Grotag };

// "gulland-holt", "munro", "fabens", "grotag".
const char* method_name(Method m);
std::optional<Method> method_named(const std::string& name);

struct Interval {
  std::optional<double> lo;  // empty: no end within reach
  std::optional<double> hi;
};

struct Estimate {
  double value = 0.0;
  std::optional<double> se;
  Interval wald;     // value ± q·se
  Interval profile;  // Fabens: where the profile sum of squares reaches its bound
};

// GROTAG's parameters (Francis 1988); a parameter not estimated is empty.
struct GrotagOptions {
  double alpha = 0.0;  // reference lengths, alpha < beta; 0 = the defaults
  double beta = 0.0;
  bool variability = false;       // nu: the increment's sd is nu times its mean
  bool measurement = false;       // s: sd of the measurement error
  bool measurement_mean = false;  // m: mean of the measurement error
  bool outliers = false;          // p: proportion of outliers, uniform over the increments' range
  bool seasonal = false;          // u, w: amplitude and phase of seasonal growth (needs dates)
};

struct GrotagParameter {
  const char* name = "";  // "g_alfa", "g_beta", "nu", "s", "m", "p", "u", "w"
  Estimate estimate;
  bool at_bound = false;  // held at a bound (nu, s, p at 0, u at 0 or 1): no standard error
};

struct GrotagDetails {
  double alpha = 0.0, beta = 0.0;
  std::vector<GrotagParameter> parameters;  // the estimated ones, in the order above
  double neg_log_likelihood = 0.0;
  double aic = 0.0;  // 2·(−log L) + 2·(parameters estimated)
  int iterations = 0;
  std::optional<double> value(const char* name) const;
};

struct MunroDetails {
  double cv = 0.0;  // coefficient of variation of K_i at the chosen L_inf
  double range_lo = 0.0, range_hi = 0.0;
  std::vector<double> linf_grid, cv_grid;  // the curve searched (for the plot)
  std::vector<double> k_i;                 // K of each record at the chosen L_inf
};

struct LineDetails {  // Gulland-Holt's regression of ΔL/Δt on (L1 + L2)/2
  double intercept = 0.0, slope = 0.0;
  double se_intercept = 0.0, se_slope = 0.0;
  double r2 = 0.0;
};

struct TagFit {
  Method method = Method::Fabens;
  int n = 0;
  double level = 0.95;
  bool estimated = false;  // false: L_inf and K do not exist; `message` says why
  bool converged = false;
  std::string message;  // why there is no estimate, or a warning
  Estimate linf, k;
  double ssq = 0.0;  // Fabens: residual sum of squares
  double s2 = 0.0;   // Fabens: S / (n − 2)
  // Per record (in the data's order), when estimated: expected increment and residual.
  std::vector<double> fitted, residuals;
  std::optional<LineDetails> line;
  std::optional<MunroDetails> munro;
  std::optional<GrotagDetails> grotag;
};

struct MunroRange {
  double lo = 0.0, hi = 0.0;  // 0 = defaults: just above the largest length, 3 times it
};

// Expected increment of von Bertalanffy growth over dt years from l1.
double vb_increment(double linf, double k, double l1, double dt);

TagFit gulland_holt(const std::vector<TagRecord>& records, double level = 0.95);
TagFit munro(const std::vector<TagRecord>& records, MunroRange range = {}, double level = 0.95);
TagFit fabens(const std::vector<TagRecord>& records, double level = 0.95);
TagFit grotag(const std::vector<TagRecord>& records, const GrotagOptions& options, double level = 0.95);

// The defaults for alpha and beta: the 20th and 80th percentiles of L1 (type 7).
std::pair<double, double> default_reference_lengths(const std::vector<TagRecord>& records);

}  // namespace nalvi::tags
