// SPDX-License-Identifier: GPL-3.0-or-later
// The group fits' exponentials four at a time: std::exp's results to the bit
// over the fits' range, tiny and large arguments, the special values, and
// lengths that leave a remainder of one to three.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/groups/group_exp.h"

namespace nalvi {
namespace {

void expect_as_std_exp(const std::vector<double>& x) {
  std::vector<double> e(x.size());
  groups::exp_all(x.data(), e.data(), x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double want = std::exp(x[i]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(e[i])) << std::hexfloat << x[i];
    } else {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(e[i]), std::bit_cast<std::uint64_t>(want)) << std::hexfloat << x[i];
    }
  }
}

TEST(GroupExp, SameBitsAsStdExp) {
  // Four million arguments: −K (t − t0) of the fits (within ±40), ±700 (the
  // ends of the range, overflow and underflow beyond ±709), and magnitudes
  // from 2^−60 to 2^10, where the tiny ones take glibc's 1 + x.
  std::mt19937_64 rng(20261217);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> power(-60, 10);
  std::vector<double> x(1u << 20);
  for (int round = 0; round < 4; ++round) {
    for (double& v : x) {
      switch (round) {
        case 0:
          v = 40.0 * unit(rng);
          break;
        case 1:
          v = 3.0 * unit(rng);
          break;
        case 2:
          v = 750.0 * unit(rng);
          break;
        default:
          v = std::ldexp(unit(rng), power(rng));
          break;
      }
    }
    expect_as_std_exp(x);
  }
  const double inf = std::numeric_limits<double>::infinity();
  expect_as_std_exp({0.0,
                     -0.0,
                     1.0,
                     -1.0,
                     0x1p-54,
                     -0x1p-54,
                     0x1.fffffffffffffp-55,
                     511.99,
                     512.0,
                     -512.0,
                     709.78,
                     709.79,
                     -745.2,
                     -745.1,
                     inf,
                     -inf,
                     std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::denorm_min(),
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest()});
  for (std::size_t n = 0; n < 9; ++n) expect_as_std_exp(std::vector<double>(n, -0.3 * static_cast<double>(n)));
  // On this machine's processor and C library, whether four at a time or
  // not; said so that a run shows which path the fits take.
  RecordProperty("four_at_a_time", groups::exp_all_four_at_a_time() ? "yes" : "no");
}

}  // namespace
}  // namespace nalvi
