// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The exponentials of the group fits, most of their time on ages read to the
// day, four at a time where that gives std::exp's results to the bit.
namespace nalvi::groups {

// e[i] = std::exp(x[i]) for i < n, bit for bit (x and e may be the same).
// glibc (2.28 and later) on a processor with FMA and AVX2 computes exp by
// one sequence of operations with a 128-entry table; the same operations on
// four arguments at once give the same bits in a third of the time. They are
// used where a check of them against std::exp at first use agrees; elsewhere,
// and for arguments outside 2^−54 ≤ |x| < 512, std::exp one by one.
void exp_all(const double* x, double* e, std::size_t n);

// Whether exp_all takes four at a time here.
bool exp_all_four_at_a_time();

}  // namespace nalvi::groups
