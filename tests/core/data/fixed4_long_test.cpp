// SPDX-License-Identifier: GPL-3.0-or-later
// fixed4_text must give exactly what format_fixed(x, 4) gives, for every
// double. Checked on the exact halves, on the neighbours of every rounding
// boundary the random draws land near, and on a large random set spread over
// all magnitudes. NALVI_FIXED4_ROUNDS=N multiplies the random set (1 by default,
// a few seconds; 100 is the long run).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "core/data/numtext.h"

namespace nalvi {
namespace {

// Counts mismatches, reporting the first few with the bits that produced them.
class Checker {
 public:
  void operator()(double x) {
    ++checked_;
    const std::string fast = fixed4_text(x);
    const std::string reference = format_fixed(x, 4);
    if (fast == reference) return;
    if (++mismatches_ <= 10) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(x) << std::dec << ": " << fast
                    << " != " << reference;
    }
  }
  // x and its two neighbours on either side.
  void around(double x) {
    double lo = x;
    double hi = x;
    (*this)(x);
    for (int i = 0; i < 2; ++i) {
      lo = std::nextafter(lo, -std::numeric_limits<double>::infinity());
      hi = std::nextafter(hi, std::numeric_limits<double>::infinity());
      (*this)(lo);
      (*this)(hi);
    }
  }
  long checked() const { return checked_; }
  long mismatches() const { return mismatches_; }

 private:
  long checked_ = 0;
  long mismatches_ = 0;
};

int rounds() {
  const char* env = std::getenv("NALVI_FIXED4_ROUNDS");
  const int n = env ? std::atoi(env) : 1;
  return n > 0 ? n : 1;
}

TEST(Fixed4Long, ChosenValues) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0.0000"},
      {-0.0, "0.0000"},
      {0.03125, "0.0312"},  // exact half, even
      {0.09375, "0.0938"},
      {-0.03125, "-0.0312"},
      {-0.00001, "-0.0000"},
      {0.00015, "0.0001"},
      {2.00005, "2.0000"},  // stored below the half
      {1.00005, "1.0001"},
      {0.00025, "0.0003"},  // stored above the half
      {123456.78905, "123456.7891"},
      {1e15 + 0.5, "1000000000000000.5000"},
      {std::numeric_limits<double>::denorm_min(), "0.0000"},
      {9007199254740993.0, "9007199254740992.0000"},
      {1e20, "100000000000000000000.0000"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed4_text(c.x), c.text) << c.x;
  Checker check;
  for (const auto& c : cases) check(c.x);
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {inf, -inf, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::max(),
                   -std::numeric_limits<double>::max(), std::numeric_limits<double>::min(), 0x1p113, 0x1p114, -0x1p120,
                   0x1p-67, 0x1p-68, 0x1p-69}) {
    check.around(x);
  }
  EXPECT_EQ(check.mismatches(), 0);
}

// Only j / 32 with j odd lies exactly halfway between two 4-decimal values
// (x * 10^4 = n + 1/2 needs 5^4 to divide the odd numerator). Every such value
// below 2^15 in magnitude, then random ones up to 2^48, with neighbours.
TEST(Fixed4Long, ExactHalves) {
  Checker check;
  for (std::int64_t j = 1; j < (std::int64_t{1} << 20); j += 2) {
    check.around(static_cast<double>(j) / 32);
    check.around(-static_cast<double>(j) / 32);
  }
  std::mt19937_64 rng(32);
  for (int i = 0; i < 200000 * rounds(); ++i) {
    const auto j = static_cast<std::int64_t>(rng() >> (11 + rng() % 33)) | 1;
    check.around(static_cast<double>(j) / 32);
  }
  EXPECT_EQ(check.mismatches(), 0) << "of " << check.checked();
}

// Random doubles: raw bit patterns (every exponent), magnitudes where results
// are typical (1e-6 .. 1e8), and values placed on the rounding boundaries
// n + 1/2 ten-thousandths, with their neighbours.
TEST(Fixed4Long, RandomValues) {
  Checker check;
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> exponent(-20, 27);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 1000000 * rounds(); ++i) {
    check(std::bit_cast<double>(rng()));
    const double typical = std::ldexp(1.0 + unit(rng), static_cast<int>(exponent(rng)));
    check((rng() & 1) != 0 ? typical : -typical);
    const double n = std::floor(std::ldexp(unit(rng), static_cast<int>(rng() % 50)));
    if (i % 4 == 0) check.around((n + 0.5) / 10000);
  }
  EXPECT_EQ(check.mismatches(), 0) << "of " << check.checked();
}

}  // namespace
}  // namespace nalvi
