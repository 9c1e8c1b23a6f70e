// SPDX-License-Identifier: GPL-3.0-or-later
// The von Bertalanffy curve's own loop for the group fits (exponentials and
// sums several ages at a time) must give bit for bit what the general loop
// over curve() gives: the comparison's printed results depend on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/groups/group_model.h"

namespace nalvi::groups {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GroupSums, TheCurvesOwnLoopIsTheGeneralOneBitForBit) {
  // Ages known to the day, 1003 of them with counts: blocks of 256 and a
  // remainder that is not a multiple of four.
  std::mt19937_64 g(9);
  std::normal_distribution<double> noise(0.0, 4.0);
  std::vector<double> age, length, weight;
  for (int i = 0; i < 1003; ++i) {
    const double t = std::round(static_cast<double>(30 + g() % (25 * 365)) / 365.25 * 1e4) / 1e4;
    age.push_back(t);
    length.push_back(90.0 * (1.0 - std::exp(-0.33 * (t + 0.4))) + noise(g));
    weight.push_back(static_cast<double>(1 + g() % 3));
  }
  const AgeTable d = age_table(age, length, weight);
  const CurveModel& vb = von_bertalanffy();
  for (const std::vector<double>& p : {std::vector<double>{90.0, 0.33, -0.4}, std::vector<double>{300.0, 0.02, -5.0},
                                       std::vector<double>{54.5, 2.0, 1.0}, std::vector<double>{80.0, -0.2, 0.0}}) {
    SCOPED_TRACE("L_inf " + std::to_string(p[0]) + ", K " + std::to_string(p[1]));
    double jtj[9] = {}, jtr[3] = {}, jtj_general[9] = {}, jtr_general[3] = {};
    const double s = vb.accumulate(d, p.data(), jtj, jtr);
    const double s_general = vb.CurveModel::accumulate(d, p.data(), jtj_general, jtr_general);
    EXPECT_TRUE(same_bits(s, s_general)) << s << " " << s_general;
    EXPECT_TRUE(same_bits(vb.accumulate(d, p.data(), nullptr, nullptr), s_general));
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(same_bits(jtr[i], jtr_general[i])) << "JtWr " << i;
      for (int j = 0; j <= i; ++j) EXPECT_TRUE(same_bits(jtj[3 * i + j], jtj_general[3 * i + j])) << "JtWJ " << i << j;
    }
  }
}

}  // namespace
}  // namespace nalvi::groups
