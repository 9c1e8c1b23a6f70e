#pragma once

#include <cstdint>

namespace nalvi {

// The value of `acc` after `count` additions `acc = acc + t`, one after the
// other, bit for bit as the plain loop gives it, in time that grows with the
// logarithm of `count` rather than with `count`.
//
// Why this is exact: while acc and acc + t stay inside one binade [2^e, 2^(e+1))
// the sum is rounded to the grid u = ulp(2^e) on which acc already lies, so each
// addition adds the same multiple of u (for a tie, once acc has been rounded to
// an even multiple, it stays even and the choice repeats). Within a binade the
// loop is therefore an arithmetic progression that can be jumped over; the few
// additions near a binade edge are made one by one.
double add_repeated_n(double acc, double t, std::uint64_t count);
inline double add_repeated(double acc, double t, std::uint64_t count) {
  return count == 1 ? acc + t : add_repeated_n(acc, t, count);
}

}  // namespace nalvi
