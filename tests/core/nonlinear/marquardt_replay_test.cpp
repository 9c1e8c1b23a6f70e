// SPDX-License-Identifier: GPL-3.0-or-later
// The normal equations and the sum of squares skip the work of rows that
// repeat the previous row's age; they must still give, bit for bit, what the
// plain row-by-row loop gives, including where b is still drifting.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/nonlinear/marquardt.h"

namespace nalvi {
namespace {

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Every row computed in full, one copy at a time: what the sums must equal.
Matrix plain_normal_equations(const std::vector<Observacion>& obs, Params& b) {
  Matrix a{};
  for (const Observacion& o : obs) {
    for (std::uint64_t c = 0; c < o.copias; ++c) {
      std::array<double, kNP + 2> d{};
      for (int j = 0; j < kNP; ++j) {
        b[j] = b[j] * 1.02;
        const double yplus = modelo(o.x, b);
        b[j] = (0.98 * b[j]) / 1.02;
        const double yminus = modelo(o.x, b);
        b[j] = b[j] / 0.98;
        d[j + 1] = (yplus - yminus) / (b[j] * 0.04);
      }
      d[kNP + 1] = o.y - modelo(o.x, b);
      for (int j = 1; j <= kNP; ++j) {
        for (int k = 1; k <= kNP + 1; ++k) a[j][k] = a[j][k] + d[j] * d[k] * 1.0;
      }
    }
  }
  return a;
}

double plain_ssq(const std::vector<Observacion>& obs, const Params& b) {
  double ssq = 0.0;
  for (const Observacion& o : obs) {
    for (std::uint64_t c = 0; c < o.copias; ++c) {
      const double r = o.y - modelo(o.x, b);
      ssq = ssq + r * r * 1.0;
    }
  }
  return ssq;
}

// Sorted ages with long runs (whole ages) or none (distinct fractions), a few
// copies here and there, and starting points near and far from the fit.
TEST(MarquardtReplay, SumsEqualThePlainLoopBitForBit) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(0, 1);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 400);
    const bool whole = round % 3 != 0;
    std::vector<Observacion> obs(static_cast<std::size_t>(n));
    for (auto& o : obs) {
      o.x = whole ? static_cast<double>(rng() % 15) : u(rng) * 20;
      o.copias = round % 4 == 0 ? rng() % 4 : 1;
    }
    std::sort(obs.begin(), obs.end(), [](const Observacion& a, const Observacion& b) { return a.x < b.x; });
    for (auto& o : obs) o.y = 90 * (1 - std::exp(-0.3 * (o.x + 0.5))) + (u(rng) - 0.5) * 8;
    const Params start = {u(rng) * 1000 + 1, u(rng) * 2 + 0.01, u(rng) * 4 - 2};

    Params b = start;
    Params expected_b = start;
    const Matrix a = ecuaciones_normales(obs, b);
    const Matrix expected = plain_normal_equations(obs, expected_b);
    for (int j = 0; j < kNP; ++j) ASSERT_EQ(bits(b[j]), bits(expected_b[j])) << "round " << round;
    for (int j = 1; j <= kNP; ++j) {
      for (int k = 1; k <= kNP + 1; ++k) ASSERT_EQ(bits(a[j][k]), bits(expected[j][k])) << "round " << round;
    }
    ASSERT_EQ(bits(suma_cuadrados(obs, start)), bits(plain_ssq(obs, start))) << "round " << round;
  }
}

}  // namespace
}  // namespace nalvi
