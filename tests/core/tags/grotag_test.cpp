// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/grotag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "core/data/failure.h"
#include "support/test_data.h"

namespace nalvi::tags {
namespace {

std::vector<TagRecord> records(const std::string& name) {
  const std::string bytes = read_import_file(test_data(name));
  return read_tag_data(bytes, detect_tag_settings(bytes)).records;
}

const GrotagParameter& parameter(const TagFit& f, const std::string& name) {
  for (const GrotagParameter& p : f.grotag->parameters) {
    if (name == p.name) return p;
  }
  throw std::runtime_error("no parameter " + name);
}

struct Reference {
  const char* name;
  GrotagOptions options;
  std::map<std::string, std::pair<double, double>> values;  // estimate, se (0: held at a bound)
  double nll;
};

// Reference values from tests/core/tags/reference_values.py: the negative
// log-likelihood of Francis (1988) written out in numpy, minimised by
// Nelder-Mead and BFGS, standard errors from a Richardson-extrapolated
// central-difference Hessian.
TEST(Grotag, AgainstIndependentMaximumLikelihood) {
  const Reference cases[] = {
      {"tag_dias.csv",
       {},
       {{"g_alfa", {13.323731614897, 0.370261704262}},
        {"g_beta", {7.726582265114, 0.202243281617}},
        {"s", {1.058566839335, 0.187129949093}}},
       23.61367172547456},
      {"tag_dias.csv",
       {30.0, 45.0, true, true},
       {{"g_alfa", {12.86729330228, 0.353381728324}},
        {"g_beta", {7.839342525893, 0.189272741161}},
        {"nu", {0.07926513571524, 0.014099499371}},
        {"s", {0.0, 0.0}}},
       21.17123742341756},
      {"tag_fechas.tsv",
       {30.0, 50.0},
       {{"g_alfa", {8.218628572615, 0.376228518657}},
        {"g_beta", {3.219692897923, 0.247830300547}},
        {"s", {2.316414961794, 0.209718357097}}},
       137.79651406267558},
      {"tag_fechas.tsv",
       {30.0, 50.0, true, true, false, false, true},
       {{"g_alfa", {8.788806372784, 0.389394556076}},
        {"g_beta", {3.281597884021, 0.162798667626}},
        {"nu", {0.211135407295, 0.032526997987}},
        {"s", {0.975199889642, 0.18904272104}},
        {"u", {0.745145796393, 0.196906919161}},
        {"w", {0.328425090163, 0.038574303193}}},
       121.94367389417494},
      {"tag_fechas.tsv",
       {30.0, 50.0, true, true, true, true},
       {{"g_alfa", {8.49070090718, -1}},
        {"g_beta", {3.055559931792, -1}},
        {"nu", {0.2352798008503, -1}},
        {"s", {1.164656866949, -1}},
        {"m", {0.3687272241501, -1}},
        {"p", {0.0, 0.0}}},
       128.723449495204},
  };
  for (const Reference& c : cases) {
    SCOPED_TRACE(c.name);
    const TagFit f = grotag(records(c.name), c.options);
    ASSERT_TRUE(f.estimated) << f.message;
    EXPECT_TRUE(f.converged);
    EXPECT_NEAR(f.grotag->neg_log_likelihood, c.nll, 1e-8);
    EXPECT_NEAR(f.grotag->aic, 2.0 * c.nll + 2.0 * static_cast<double>(c.values.size()), 1e-7);
    ASSERT_EQ(f.grotag->parameters.size(), c.values.size());
    for (const auto& [name, ref] : c.values) {
      SCOPED_TRACE(name);
      const GrotagParameter& p = parameter(f, name);
      if (ref.second == 0.0) {
        EXPECT_TRUE(p.at_bound);
        EXPECT_NEAR(p.estimate.value, 0.0, 1e-7);
        EXPECT_FALSE(p.estimate.se.has_value());
        continue;
      }
      EXPECT_NEAR(p.estimate.value, ref.first, 2e-6 * std::abs(ref.first));
      // -1: the reference Hessian included a parameter held at its bound.
      if (ref.second > 0.0) {
        ASSERT_TRUE(p.estimate.se.has_value());
        EXPECT_NEAR(*p.estimate.se, ref.second, 1e-4 * ref.second);
      }
    }
  }
}

// With constant variance the likelihood is least squares on the increments:
// g_α, g_β give Fabens's optimum (both from the same data, 67.296968, 0.448017).
TEST(Grotag, ConstantVarianceIsFabens) {
  const std::vector<TagRecord> r = records("tag_dias.csv");
  const TagFit g = grotag(r, {});
  const TagFit f = fabens(r);
  EXPECT_NEAR(g.linf.value, f.linf.value, 1e-9 * f.linf.value);
  EXPECT_NEAR(g.k.value, f.k.value, 1e-9 * f.k.value);
}

bool covers(const GrotagParameter& p, double truth) {
  return p.estimate.wald.lo && p.estimate.wald.hi && *p.estimate.wald.lo <= truth && truth <= *p.estimate.wald.hi;
}

// Synthetic data from known g_α, g_β, ν, s (and m, u, w): each fit recovers
// the values it estimates within its 95% intervals. Any one interval misses
// its true value for about 1 seed in 20 (seed 20261217 gives g_β 2.2 standard
// errors low; over seeds 1-40 the mean z of g_β is −0.16); the fixed seed
// makes the draws, and so the outcome, the same on every run.
TEST(Grotag, RecoversKnownParameters) {
  struct Case {
    const char* what;
    TagSimulation sim;
    GrotagOptions options;
  };
  TagSimulation base;
  base.n = 600;
  base.g_alpha = 10.0, base.g_beta = 4.0, base.nu = 0.2, base.s = 1.0;
  TagSimulation seasonal = base;
  seasonal.u = 0.7, seasonal.w = 0.2;
  TagSimulation biased = base;
  biased.m = 0.8;
  TagSimulation plain = base;
  plain.nu = 0.0;
  const Case cases[] = {
      {"s only", plain, {20.0, 40.0}},
      {"nu only",
       [] {
         TagSimulation s;
         s.n = 600;
         s.nu = 0.3;
         return s;
       }(),
       {20.0, 40.0, true}},
      {"nu and s", base, {20.0, 40.0, true, true}},
      {"mean error", biased, {20.0, 40.0, true, true, true}},
      {"seasonal", seasonal, {20.0, 40.0, true, true, false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TagFit f = grotag(simulate_tag_records(c.sim, 1), c.options);
    ASSERT_TRUE(f.estimated) << f.message;
    const std::map<std::string, double> truth = {{"g_alfa", c.sim.g_alpha},
                                                 {"g_beta", c.sim.g_beta},
                                                 {"nu", c.sim.nu},
                                                 {"s", c.sim.s},
                                                 {"m", c.sim.m},
                                                 {"u", c.sim.u},
                                                 {"w", c.sim.w}};
    for (const GrotagParameter& p : f.grotag->parameters) {
      EXPECT_TRUE(covers(p, truth.at(p.name))) << p.name << " = " << p.estimate.value << " ± "
                                               << p.estimate.se.value_or(-1) << ", truth " << truth.at(p.name);
    }
    const double linf = (40.0 * 10.0 - 20.0 * 4.0) / 6.0, k = -std::log(1.0 - 6.0 / 20.0);
    EXPECT_TRUE(*f.linf.wald.lo <= linf && linf <= *f.linf.wald.hi) << f.linf.value;
    EXPECT_TRUE(*f.k.wald.lo <= k && k <= *f.k.wald.hi) << f.k.value;
  }
}

// AIC tells the seasonal data from the non-seasonal model, and outliers from
// the normal ones.
TEST(Grotag, AicPrefersTheTrueVariant) {
  TagSimulation sim;
  sim.n = 400, sim.nu = 0.2, sim.s = 1.0, sim.u = 0.8, sim.w = 0.6;
  std::vector<TagRecord> r = simulate_tag_records(sim, 7);
  const TagFit without = grotag(r, {20.0, 40.0, true, true});
  const TagFit with = grotag(r, {20.0, 40.0, true, true, false, false, true});
  EXPECT_LT(with.grotag->aic, without.grotag->aic - 10.0);

  // Every 20th fish given a wild increment: p is estimated away from 0.
  for (std::size_t i = 0; i < r.size(); i += 20) r[i].l2 = r[i].l1 + (i % 40 == 0 ? 25.0 : -8.0);
  const TagFit normal = grotag(r, {20.0, 40.0, true, true, false, false, true});
  const TagFit outliers = grotag(r, {20.0, 40.0, true, true, false, true, true});
  EXPECT_LT(outliers.grotag->aic, normal.grotag->aic - 10.0);
  const GrotagParameter& p = parameter(outliers, "p");
  EXPECT_TRUE(covers(p, 0.05)) << p.estimate.value;
}

TEST(Grotag, Refusals) {
  const std::vector<TagRecord> r = records("tag_dias.csv");
  EXPECT_THROW(grotag(r, {45.0, 30.0}), Failure);
  GrotagOptions seasonal;
  seasonal.seasonal = true;
  EXPECT_THROW(grotag(r, seasonal), Failure);  // days at liberty give no time of year
}

}  // namespace
}  // namespace nalvi::tags
