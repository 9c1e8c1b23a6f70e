// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "core/analysis/start_values.h"
#include "core/models/growth_curve.h"

// Pieces the models' start values share.
namespace nalvi::models {

// Weighted sum of squares of the age means about a curve (NaN-safe: a curve
// undefined at some age gives +inf).
double means_ssq(const AgeMeans& ages, const std::function<double(double)>& curve);

// Weighted straight line y = a + b x through the ages with a usable y;
// false when fewer than two such ages or no spread in x.
bool weighted_line(const AgeMeans& ages,
                   const std::function<std::optional<double>(const analysis::GrowthModel::Age&)>& y, double& a,
                   double& b);

// Largest age mean (at least a tiny positive value).
double largest_mean(const AgeMeans& ages);

}  // namespace nalvi::models
