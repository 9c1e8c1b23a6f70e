// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/tag_methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/data/failure.h"
#include "support/test_data.h"

namespace nalvi::tags {
namespace {

std::vector<TagRecord> records(const std::string& name) {
  const std::string bytes = read_import_file(test_data(name));
  return read_tag_data(bytes, detect_tag_settings(bytes)).records;
}

void expect_rel(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

void expect_interval(const Interval& i, double lo, double hi, double tolerance, const char* what) {
  ASSERT_TRUE(i.lo && i.hi) << what;
  expect_rel(*i.lo, lo, tolerance, what);
  expect_rel(*i.hi, hi, tolerance, what);
}

// Reference values for tag_dias.csv from tests/core/tags/reference_values.py
// (numpy's polyfit, scipy's minimize_scalar, least_squares and brentq).
TEST(TagMethods, GullandHoltAgainstRegression) {
  const TagFit f = gulland_holt(records("tag_dias.csv"));
  ASSERT_TRUE(f.estimated);
  constexpr double q = 2.1447866879169273;  // t(14, 0.975)
  expect_rel(f.k.value, 0.3979151990233888, 1e-12, "K");
  expect_rel(*f.k.se, 0.03200612757970273, 1e-10, "se K");
  expect_rel(f.linf.value, 68.4659044733982, 1e-12, "L_inf");
  expect_rel(*f.linf.se, 2.058540787322735, 1e-10, "se L_inf");
  expect_interval(f.linf.wald, 68.4659044733982 - q * 2.058540787322735, 68.4659044733982 + q * 2.058540787322735,
                  1e-10, "L_inf interval");
  EXPECT_EQ(f.residuals.size(), 16u);
}

TEST(TagMethods, MunroMinimisesTheCoefficientOfVariation) {
  const TagFit f = munro(records("tag_dias.csv"));
  ASSERT_TRUE(f.estimated);
  expect_rel(f.linf.value, 68.73246217238888, 1e-7, "L_inf");
  expect_rel(f.munro->cv, 0.11436174731083373, 1e-10, "CV");
  // K is the mean K_i, not the coefficient of variation.
  expect_rel(f.k.value, 0.4069835803419241, 1e-7, "K");
  expect_rel(*f.k.se, 0.011635838343680382, 1e-6, "se K");
  EXPECT_FALSE(f.linf.se.has_value());
}

TEST(TagMethods, MunroSaysWhenTheRangeHasNoMinimum) {
  // The largest length is 66.4; within 66.4 to 67 the CV of the linear
  // grower's K_i keeps falling.
  const TagFit f = munro(records("tag_lineal.csv"), {0.0, 67.0});
  EXPECT_FALSE(f.estimated);
  EXPECT_NE(f.message.find("no hay mínimo"), std::string::npos) << f.message;
}

TEST(TagMethods, FabensExactOptimumAndIntervals) {
  const TagFit f = fabens(records("tag_dias.csv"));
  ASSERT_TRUE(f.estimated);
  EXPECT_TRUE(f.converged);
  expect_rel(f.linf.value, 67.29696799838632, 1e-12, "L_inf");
  expect_rel(f.k.value, 0.4480173626183543, 1e-12, "K");
  expect_rel(f.ssq, 17.929019863576436, 1e-13, "S");
  expect_rel(*f.linf.se, 1.7781371632632106, 1e-10, "se L_inf");
  expect_rel(*f.k.se, 0.04045577385559809, 1e-10, "se K");
  expect_interval(f.linf.wald, 63.48324308132902, 71.11069291544362, 1e-11, "Wald L_inf");
  expect_interval(f.k.wald, 0.3612483574034898, 0.5347863678332188, 1e-11, "Wald K");
  expect_interval(f.k.profile, 0.3684506413343669, 0.5381301077257943, 1e-7, "profile K");
  expect_interval(f.linf.profile, 63.96733122082483, 71.55359103367276, 1e-7, "profile L_inf");
  ASSERT_EQ(f.residuals.size(), 16u);
  double s = 0.0;
  for (double e : f.residuals) s += e * e;
  expect_rel(s, f.ssq, 1e-12, "residuals");
}

// Increments that grow with the length at tagging: the sum of squares falls
// all the way to K = 0 (reference: S(K) at K = 1e-4, 1e-3, 1e-2 is 12.719,
// 12.921, 15.021), so there is no estimate at all.
TEST(TagMethods, FabensRunawaySaysSoAndGivesNothing) {
  const std::vector<TagRecord> r = records("tag_lineal.csv");
  const TagFit f = fabens(r);
  EXPECT_FALSE(f.estimated);
  EXPECT_NE(f.message.find("no tienen óptimo finito"), std::string::npos) << f.message;
  EXPECT_TRUE(f.residuals.empty());
  EXPECT_FALSE(f.linf.se.has_value());
  // Gulland-Holt on the same data: the rate rises with length, so no growth either.
  EXPECT_FALSE(gulland_holt(r).estimated);
}

TEST(TagMethods, TooFewRecords) {
  const std::vector<TagRecord> two = {{2, 30, 35, 1.0, {}, {}}, {3, 40, 43, 1.0, {}, {}}};
  EXPECT_THROW(fabens(two), Failure);
  EXPECT_THROW(gulland_holt(two), Failure);
  EXPECT_THROW(munro(two), Failure);
}

}  // namespace
}  // namespace nalvi::tags
