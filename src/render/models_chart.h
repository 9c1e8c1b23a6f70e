// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/models/comparison.h"
#include "render/plot.h"

namespace nalvi {

// The growth-models charts, shared by the window and nalvi-cli so that an
// export from either is the same drawing.

// The data and every fitted curve over the observed ages, in the order of
// the comparison (best AICc first), each model with its own colour and line
// style (told apart in grey print by the style and by how dark it is), a
// legend with the models' names, axis titles.
plot::Plot models_plot(const models::Comparison& c, const analysis::Sample& sample);

// The residuals of one fit against age, on the scale it was fitted on
// (lengths, or ln lengths for the multiplicative error), with the mean
// residual per age and the zero line.
plot::Plot model_residuals_plot(const models::ModelFit& f, const analysis::Sample& sample);

// One fit: the data, the curve and its confidence and prediction bands at
// the observed ages.
plot::Plot model_fit_plot(const models::ModelFit& f, const analysis::Sample& sample, double level);

}  // namespace nalvi
