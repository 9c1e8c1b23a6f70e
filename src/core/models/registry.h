// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/models/growth_curve.h"

namespace nalvi::models {

// Every model id, in the order of the list in registry.cpp.
std::vector<std::string> model_ids();

// The model `id` for these data and settings. Throws Failure (Spanish) for an
// unknown id, or when the model cannot be fitted to such data (the seasonal
// model with whole ages, vb-l0-fija without L0) with the reason.
std::unique_ptr<GrowthCurve> make_model(const std::string& id, const CurveSettings& settings, const AgeMeans& ages);

}  // namespace nalvi::models
