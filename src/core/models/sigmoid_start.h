// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "core/models/start_helpers.h"

namespace nalvi::models {

// Start of a three-parameter sigmoid (L_inf, rate g, inflection age ti) whose
// curve is linear in t after a transform z(L / L_inf) = -g t + g ti
// (Gompertz: ln(-ln x); logistic: ln(1/x - 1)): for each L_inf on a grid
// above the largest mean the line gives g and ti; the L_inf whose curve has
// the least squares wins.
Params sigmoid_start(const AgeMeans& ages, const std::function<double(double x)>& transform,
                     const std::function<double(double t, double linf, double g, double ti)>& curve);

}  // namespace nalvi::models
