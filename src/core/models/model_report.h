// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/models/comparison.h"

// The texts that nalvi-cli prints and the models window shows, written once
// so that both say the same.
namespace nalvi::models {

// The full analysis of one converged fit as `analisis --modelo M` prints it:
// each parameter with its standard error and Wald, profile and bootstrap
// intervals, S, log-likelihood, AIC and AICc, the derived quantities and the
// runs test.
std::string model_report_text(const ModelFit& f);

// The comparison table as CSV separated by `separator` (numbers in full
// precision with the point): model, k, S, log-likelihood, AIC, AICc, ΔAICc,
// weight, converged, message.
std::string comparison_csv(const Comparison& c, char separator);

}  // namespace nalvi::models
