// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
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
// A few additions (a run of two or three equal ages) cost less made one by
// one than the binade arithmetic that jumps over them.
inline double add_repeated(double acc, double t, std::uint64_t count) {
  if (count > 8) return add_repeated_n(acc, t, count);
  for (; count > 0; --count) acc = acc + t;
  return acc;
}

// Up to this many observations in all (frequencies summed), a weighted sum is
// the sum of the rows repeated one after the other, bit for bit.
inline constexpr std::uint64_t kRepeatedRowsLimit = 10'000'000;

// A sum over rows that each count `copies` times. While the total number of
// copies is at most kRepeatedRowsLimit it is the repeated rows' sum
// (add_repeated). Beyond it that sum saturates: once the running sum is large
// enough, one more copy's term changes nothing, and the fit built on it stalls
// or fails. There each row adds copies × term, accumulated with Neumaier's
// compensated summation (the error stays near one rounding of the result
// whatever the number of rows), so that multiplying every frequency by a
// common factor multiplies the sum by that factor.
class RowSum {
 public:
  RowSum() = default;
  explicit RowSum(std::uint64_t total_copies) : repeated_(total_copies <= kRepeatedRowsLimit) {}

  void add(double term, std::uint64_t copies) {
    if (repeated_) {
      sum_ = add_repeated(sum_, term, copies);
      return;
    }
    const double x = static_cast<double>(copies) * term;
    const double t = sum_ + x;
    // The low-order part lost by the addition, from the larger operand.
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return repeated_ ? sum_ : sum_ + compensation_; }
  bool repeated() const { return repeated_; }

 private:
  bool repeated_ = true;
  double sum_ = 0.0;
  double compensation_ = 0.0;
};

}  // namespace nalvi
