// SPDX-License-Identifier: GPL-3.0-or-later
// The growth fits' exponentials and sums worked out several ages at a time
// must be bit for bit what the C library's exp and the plain loop give: every
// printed result of the analysis depends on it. The reference is std::exp
// itself and the sums written out one age after another.
#include "core/analysis/exponentials.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/analysis/least_squares.h"

namespace nalvi::analysis {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Ages known to the day over 25 years, as capture date minus birth date.
std::vector<double> ages_to_the_day(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::vector<double> t(n);
  for (double& x : t) x = std::round(static_cast<double>(30 + g() % (25 * 365)) / 365.25 * 1e4) / 1e4;
  return t;
}

TEST(DecayExponentials, AreTheLibrarysExpBitForBit) {
  struct Case {
    double k, t0;
  };
  // Usual growth rates; K < 0 (a fit's excursion); rates that take the
  // argument past 512 in size, where exp overflows, underflows or goes
  // subnormal and the library's special paths answer.
  const Case cases[] = {{0.3, -0.4}, {0.02, -5.0}, {2.0, 1.0},   {1e-3, 0.0},  {-0.5, 0.7},
                        {25.0, 0.0}, {40.0, -2.0}, {-40.0, 3.0}, {1e-300, 0.0}};
  for (const Case& c : cases) {
    for (const std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{7}, std::size_t{1001}}) {
      const std::vector<double> t = ages_to_the_day(n, 7 + n);
      std::vector<double> e(n + 1, -1.0);
      decay_exponentials(t.data(), n, c.k, c.t0, e.data());
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same_bits(e[i], std::exp(-c.k * (t[i] - c.t0))))
            << "K = " << c.k << ", t0 = " << c.t0 << ", t = " << t[i] << ": " << e[i];
      }
      EXPECT_EQ(e[n], -1.0) << "wrote past the end";
    }
  }
}

TEST(DecayExponentials, AreTheLibrarysExpAtTheEdgesAndOverWholeRanges) {
  // K = 1, t0 = 0: the argument is -t. The edges of the four-at-a-time range
  // (2^-54 and 512 in size), zeros, infinities and NaN, then a million
  // arguments spread over sizes from 2^-60 to 2^10.
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> t = {0.0,
                           -0.0,
                           0x1p-54,
                           -0x1p-54,
                           std::nextafter(0x1p-54, 0.0),
                           512.0,
                           -512.0,
                           std::nextafter(512.0, 0.0),
                           -std::nextafter(512.0, 0.0),
                           708.0,
                           -709.8,
                           745.2,
                           746.0,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN(),
                           1e-320};
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  while (t.size() < 1'000'000) t.push_back(unit(g) * std::ldexp(1.5, static_cast<int>(g() % 70) - 60));
  std::vector<double> e(t.size());
  decay_exponentials(t.data(), t.size(), 1.0, 0.0, e.data());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double want = std::exp(-1.0 * (t[i] - 0.0));
    if (!same_bits(e[i], want) && !(std::isnan(e[i]) && std::isnan(want))) {
      if (++differ <= 5) ADD_FAILURE() << "exp(" << -t[i] << "): " << e[i] << " instead of " << want;
    }
  }
  EXPECT_EQ(differ, 0u);
  RecordProperty("cuatro_a_la_vez", exponentials_side_by_side() ? "si" : "no");
}

TEST(GrowthModelSums, AreThoseOfThePlainLoopBitForBit) {
  // 1001 distinct ages: blocks of 256 and a remainder that is not a multiple
  // of four. Weights as counts, means with noise; parameters near and far from
  // the optimum.
  const std::vector<double> t = ages_to_the_day(1001, 3);
  std::vector<GrowthModel::Age> ages;
  std::mt19937_64 g(5);
  std::normal_distribution<double> noise(0.0, 4.0);
  double last = -1.0;
  std::vector<double> sorted = t;
  std::sort(sorted.begin(), sorted.end());
  for (double x : sorted) {
    if (x == last) continue;
    last = x;
    const double w = static_cast<double>(1 + g() % 5);
    ages.push_back({x, w, 95.0 * (1.0 - std::exp(-0.3 * (x + 0.4))) + noise(g)});
  }
  const GrowthModel model(ages, 123.25);
  for (const Vec3& b : {Vec3(95.0, 0.3, -0.4), Vec3(300.0, 0.02, -5.0), Vec3(54.5, 2.0, 1.0), Vec3(80.0, -0.2, 0.0)}) {
    SCOPED_TRACE("L_inf " + std::to_string(b(0)) + ", K " + std::to_string(b(1)));
    double between = 0, rounding = 0, jtj[9] = {}, jtr[3] = {};
    for (const GrowthModel::Age& a : ages) {
      const double e = std::exp(-b(1) * (a.t - b(2)));
      const double fitted = b(0) * (1.0 - e);
      const double r = a.mean - fitted;
      between += a.w * (r * r);
      rounding += a.w * std::abs(r) * (std::abs(a.mean) + std::abs(fitted));
      const double gr[3] = {1.0 - e, b(0) * (a.t - b(2)) * e, -b(0) * b(1) * e};
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) jtj[3 * i + j] += (a.w * gr[i]) * gr[j];
        jtr[i] += (a.w * r) * gr[i];
      }
    }
    NormalEquations ne;
    ASSERT_TRUE(model.evaluate(Eigen::VectorXd(b), ne, true));
    EXPECT_TRUE(same_bits(ne.ssq, 123.25 + between)) << ne.ssq;
    EXPECT_TRUE(same_bits(ne.rounding, 4.0 * std::numeric_limits<double>::epsilon() * rounding));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same_bits(ne.jtr(i), jtr[i])) << "JtWr " << i;
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(same_bits(ne.jtj(i, j), jtj[3 * i + j])) << "JtWJ " << i << j;
    }
    NormalEquations alone;
    ASSERT_TRUE(model.evaluate(Eigen::VectorXd(b), alone, false));
    EXPECT_TRUE(same_bits(alone.ssq, ne.ssq));
  }
}

}  // namespace
}  // namespace nalvi::analysis
