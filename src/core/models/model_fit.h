// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include <atomic>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/models/growth_curve.h"

// The analysis of any growth model: the exact least-squares optimum from the
// model's start checked by several starts, standard errors, Wald, profile and
// bootstrap intervals, the likelihood measures, derived quantities, mean
// residuals per age with the runs test, and the bands.
namespace nalvi::models {

enum class ErrorKind {
  Additive,        // length = L(t) + e
  Multiplicative,  // ln length = ln L(t) + e (least squares on ln length)
};

struct FitOptions {
  ErrorKind error = ErrorKind::Additive;
  double level = 0.95;
  int bootstrap = 0;  // resamples; 0 = none
  std::uint64_t seed = 1;
  int threads = 0;
  bool profile = true;          // profile intervals (the slowest part without bootstrap)
  bool check_starts = true;     // also fit from starts around the suggested ones (multi-start check)
  std::vector<double> ages;     // mean length at these ages
  std::vector<double> lengths;  // age at these lengths
  // The bootstrap's progress (the model's place in a comparison, resamples
  // done, resamples asked) and a flag that stops it.
  std::function<void(int model, int done, int total)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

// A derived quantity: "l0", "talla" (at age `at`), "edad" (at length `at`),
// "linf", "phi_prima", "t95". `value` empty, with `reason`, when not defined.
struct Derived {
  std::string what;
  std::optional<double> at;
  std::optional<double> value;
  std::optional<double> se;  // delta method
  analysis::Interval wald;
  analysis::Interval profile;  // profile intervals exist for parameters only
  std::optional<analysis::Interval> bootstrap;
  std::string reason;
};

struct ModelFit {
  std::shared_ptr<const GrowthCurve> curve;
  std::string id, title;
  std::vector<std::string> keys, names;
  std::string error;  // "aditivo" / "multiplicativo"
  bool converged = false;
  std::string message;  // why not, when not converged

  double n = 0.0;  // observations (total weight)
  int k = 0;       // parameters, σ included
  Params p;
  double ssq = 0.0;  // on the fitted scale (ln length when multiplicative)
  double s2 = 0.0;
  double loglik = 0.0;  // on the length scale
  double aic = 0.0;
  std::optional<double> aicc;  // needs N > k + 1

  Eigen::VectorXd se;
  Eigen::MatrixXd cov;
  double t_quantile = 0.0;  // t(N - p, 1 - α/2)
  std::vector<analysis::Interval> wald, profile;
  std::optional<analysis::Resamples> bootstrap;
  std::vector<analysis::Interval> bootstrap_interval;

  int starts = 0, starts_converged = 0;
  bool same_minimum = true;

  std::optional<double> linf, l0;
  std::vector<Derived> derived;
  std::vector<analysis::AgeResidual> age_residuals;
  analysis::RunsTest runs;
  std::vector<analysis::BandPoint> band;  // at every distinct age
};

// The sample as every fit to it uses it: grouped by distinct age on the
// length scale (for starts) and on the fitted scale, with the starts the
// models share. Prepared once for several models fitted to the same data.
// Throws Failure when the data cannot be fitted with this error at all.
class FitData {
 public:
  FitData(const analysis::Sample& sample, ErrorKind error);
  ErrorKind error() const { return error_; }
  const analysis::Sample& fitted_sample() const { return fitted_sample_; }  // ln length when multiplicative
  double sum_log() const { return sum_log_; }                               // sum w ln l when multiplicative, else 0
  const analysis::GrowthModel& by_length() const { return by_length_; }
  const analysis::GrowthModel& by_fitted() const { return by_fitted_ ? *by_fitted_ : by_length_; }
  const StartData& starts() const { return starts_; }

 private:
  ErrorKind error_;
  double sum_log_ = 0.0;  // before fitted_sample_, whose initialisation sets it
  analysis::Sample fitted_sample_;
  analysis::GrowthModel by_length_;
  std::optional<analysis::GrowthModel> by_fitted_;  // empty: the same as by_length_
  StartData starts_;
};

// The whole fit of model `id` to the sample. Never throws for a fit that
// fails (converged = false and `message` say why) but does for data or
// settings the model refuses (Failure with the reason).
ModelFit fit_model(const analysis::Sample& sample, const std::string& id, const CurveSettings& settings,
                   const FitOptions& options);
// The same on prepared data; options.error must be the data's.
ModelFit fit_model(const FitData& data, const std::string& id, const CurveSettings& settings,
                   const FitOptions& options);

}  // namespace nalvi::models
