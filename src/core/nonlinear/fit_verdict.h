// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/nonlinear/marquardt.h"

// What a finished Marquardt run does not say by itself: whether its estimates
// can be trusted. The results are shown as they are; these texts follow them.
namespace nalvi {

// The three initial values as typed (L_inf, K, t0), each read whole. Throws
// Failure for a text that is not a number, and for a value of 0, from which
// no fit can start: every difference quotient steps by 2 % of its parameter.
Params read_initial_values(const std::string& linf, const std::string& k, const std::string& t0);

// The warnings about a run that ended (none when the estimates stand): it was
// interrupted at its iteration or attempt limit; its estimates describe no
// growth (L_inf <= 0 or K <= 0); or the fitted curve does not change with
// some parameter, so the data do not determine it (a flat curve).
std::vector<std::string> fit_warnings(const ResultadoMarquardt& fit);

// The parameters (0 = L_inf, 1 = K, 2 = t0) on which the curve at fit.b has
// no influence over the observations: moving the parameter by its reach moves
// the curve by at most 1e-9 of its size,
//   r_j sqrt(Σ (∂L/∂b_j)²) <= 1e-9 sqrt(Σ L²),
// with the fit's own difference quotients as ∂L/∂b_j and the reach r_j the
// larger of |b_j| and the data's own scale (the largest length for L_inf, one
// over the age span for K, the age span for t0).
std::vector<int> undetermined_parameters(const ResultadoMarquardt& fit);

}  // namespace nalvi
