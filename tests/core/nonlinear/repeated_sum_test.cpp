// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/repeated_sum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

namespace nalvi {
namespace {

double plain_loop(double acc, double t, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i) acc = acc + t;
  return acc;
}

void expect_same_bits(double acc, double t, std::uint64_t count) {
  const double want = plain_loop(acc, t, count);
  const double got = add_repeated(acc, t, count);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
      << "acc=" << acc << " t=" << t << " count=" << count << " want=" << want << " got=" << got;
}

TEST(AddRepeated, EqualsThePlainLoopOnChosenCases) {
  const double u1 = std::ldexp(1.0, -52);  // grid of [1, 2)
  struct Case {
    double acc, t;
    std::uint64_t count;
  };
  const Case cases[] = {
      {0.0, 0.1, 1000000},                  // grows through many binades
      {1.0, 0.1, 0},                        // nothing added
      {1.0, 1.5 * u1, 100000},              // half-way ties, odd multiple
      {1.0, 2.5 * u1, 100000},              // half-way ties, even multiple
      {1.0, 0.5 * u1, 100000},              // tie that never moves the sum
      {1.0, 0.49 * u1, 100000},             // below half a step: no change
      {3.0, -0.7, 100000},                  // crosses zero and grows negative
      {-1e-300, 3e-310, 100000},            // through the subnormal range
      {1e300, 1e296, 100000},               // into overflow
      {0.0, 0.0, 5},                        // zero stays zero
      {-0.0, 0.0, 3},                       // -0 + 0 = +0
      {123.456, 1e-12, 3000000},            // tiny increments, rounded each time
      {1.0, std::nextafter(1.0, 2.0), 77},  // increments as large as the sum
  };
  for (const Case& c : cases) expect_same_bits(c.acc, c.t, c.count);
}

TEST(AddRepeated, EqualsThePlainLoopOnRandomSums) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  std::uniform_int_distribution<int> count(0, 20000);
  for (int i = 0; i < 4000; ++i) {
    const double acc = i % 5 == 0 ? 0.0 : std::ldexp(mant(rng), expo(rng));
    double t = std::ldexp(mant(rng), expo(rng));
    // Every other increment keeps only a few significant bits, so that sums
    // land exactly half-way between grid points when they enter a new binade.
    if (i % 2) t = std::ldexp(std::round(std::ldexp(mant(rng), 12)), expo(rng) - 12);
    expect_same_bits(acc, t, static_cast<std::uint64_t>(count(rng)));
  }
}

TEST(AddRepeated, HandlesCountsFarBeyondALoop) {
  // A value a plain loop cannot reach in a test; check it is finite, on the
  // right side of the exact product, and that one more addition agrees.
  const double t = 0.3;
  const std::uint64_t n = 1000000000000ULL;
  const double s = add_repeated(0.0, t, n);
  EXPECT_NEAR(s, 3e11, 3e11 * 1e-4);
  EXPECT_EQ(add_repeated(0.0, t, n + 1), add_repeated(s, t, 1));
}

}  // namespace
}  // namespace nalvi
