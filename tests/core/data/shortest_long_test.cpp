// SPDX-License-Identifier: GPL-3.0-or-later
// shortest_text must be the shortest text that reads back as the same double,
// in plain notation from 1E-05 up to 1E+15: there, what the standard library
// writes as the shortest fixed notation. Checked on the values data files
// hold (whole numbers, one to four decimals, at every magnitude), their
// neighbours, and random doubles over the whole range.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "core/data/numtext.h"

namespace nalvi {
namespace {

std::string shortest_fixed(double x) {
  std::array<char, 400> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
  std::string s(buf.data(), r.ptr);
  return s == "-0" ? "0" : s;
}

class Checker {
 public:
  void operator()(double x) {
    const double m = std::fabs(x);
    if (m != 0.0 && (m < 1e-5 || m >= 1e15)) return;  // E notation: not this reference
    ++checked_;
    const std::string text = shortest_text(x);
    const std::string expected = shortest_fixed(x);
    if (text != expected && ++mismatches_ <= 10) {
      ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint64_t>(x) << std::dec << ": " << text
                    << " instead of " << expected;
    }
  }
  ~Checker() { EXPECT_GT(checked_, 0u); }

 private:
  std::size_t checked_ = 0, mismatches_ = 0;
};

TEST(ShortestLong, DataLikeValuesAndTheirNeighbours) {
  Checker check;
  std::mt19937_64 rng(99);
  for (int decimals = 0; decimals <= 4; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    for (int magnitude = 0; magnitude <= 15; ++magnitude) {
      const auto top = static_cast<std::uint64_t>(std::pow(10.0, magnitude)) + 1;
      for (int i = 0; i < 4000; ++i) {
        const double x = static_cast<double>(rng() % top) / scale;
        for (const double v : {x, -x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) check(v);
      }
    }
  }
}

TEST(ShortestLong, RandomDoubles) {
  Checker check;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 400000; ++i) {
    // Random bits over the magnitudes written in plain notation.
    const int exponent = -17 + static_cast<int>(rng() % 67);  // 2^-17 .. 2^49
    const double x = std::ldexp(1.0 + static_cast<double>(rng() >> 12) * 0x1p-52, exponent);
    check(rng() % 2 ? x : -x);
  }
}

}  // namespace
}  // namespace nalvi
