// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/models/model_fit.h"

// Several growth models fitted to the same data and compared by AICc, with
// Akaike weights and model averaging (Burnham and Anderson 2002).
namespace nalvi::models {

struct ComparisonRow {
  ModelFit fit;
  std::optional<double> delta_aicc;
  std::optional<double> weight;  // empty: not converged, or the same curve as `same_as`
  std::string same_as;           // the model this one repeats (vb-l0 and francis: "vb")
};

// θ̄ = Σ wᵢ θᵢ and the unconditional standard error of Burnham and Anderson
// (2002, eq. 4.9), SE = Σ wᵢ √(varᵢ + (θᵢ − θ̄)²), with θ̄ ± z SE.
struct Averaged {
  std::optional<double> at;  // the age for a mean length; empty for L_inf
  double value = 0.0;
  double se = 0.0;
  double lo = 0.0, hi = 0.0;
};

struct Averaging {
  bool done = false;
  std::string reason;    // why not (one model has weight > 0.9, or no weights)
  std::string dominant;  // the model with weight > 0.9, when that is the reason
  std::optional<Averaged> linf;
  std::vector<Averaged> lengths;  // at every observed age, then at the chosen ages
};

struct Comparison {
  double n = 0.0;
  std::string error;
  std::vector<ComparisonRow> rows;  // sorted by AICc; not converged last
  Averaging averaging;
  std::vector<double> observed_ages;
};

// One estimate with its variance for the averaging.
struct Estimate {
  double weight = 0.0;
  double value = 0.0;
  double variance = 0.0;
};
Averaged model_average(const std::vector<Estimate>& estimates, double level);

// Fits every model in `ids` (a model the data refuse is a row that did not
// converge, with the reason) and compares them.
Comparison compare_models(const analysis::Sample& sample, const std::vector<std::string>& ids,
                          const CurveSettings& settings, const FitOptions& options);

}  // namespace nalvi::models
