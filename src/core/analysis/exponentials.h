// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The growth fits' exponentials e^(-K (t - t0)), several ages at a time. The
// fits evaluate one per distinct age at every step, and with ages known to the
// day that is millions per analysis: one libm call each was two fifths of the
// time. Each value is bit for bit what std::exp(-k * (t[i] - t0)) gives.
namespace nalvi::analysis {

// e[i] = std::exp(-k * (t[i] - t0)) for i < n.
void decay_exponentials(const double* t, std::size_t n, double k, double t0, double* e);

// Whether decay_exponentials works out four at a time here (else one libm call
// each): the processor has AVX2 and FMA and the C library's exp is the one the
// four-at-a-time code reproduces, as checked on first use.
bool exponentials_side_by_side();

}  // namespace nalvi::analysis
