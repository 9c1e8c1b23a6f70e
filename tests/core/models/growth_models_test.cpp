// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/models/comparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "core/models/registry.h"

namespace nalvi::models {
namespace {

Workspace load(const std::string& name) {
  Workspace s;
  EXPECT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/" + name), LoadResult::Loaded);
  return s;
}

analysis::Sample sample_of(const std::string& name, bool weighted = false) {
  return analysis::make_sample(load(name), weighted);
}

constexpr double kNone = NAN;         // an end that is not checked
constexpr double kBeyond = INFINITY;  // no end: the criterion is not reached before the parameter's bound

// Reference values from tests/core/models/reference_models.py: each curve
// written again in numpy, scipy's least_squares (method "lm", tolerances
// 1e-15) from given starts, SE from s2 (J'J)^-1 with a 5-point numerical
// Jacobian, profile ends by brentq on the profile re-minimised with
// least_squares at every value, criterion t(N - p, 0.975)^2. The rows of
// mod_richards.csv, mod_seasonal2.csv and mod_seasonal3.csv and the profile ends of
// mod_seasonal.csv come from its report_in_box(): method "trf" within the
// seasonal curve's 0 <= C <= 1, several starts at every profile value
// (mod_seasonal.csv's ends away from the bound are those of "lm" to all ten
// digits).
struct Reference {
  const char* file;
  const char* model;
  ErrorKind error;
  std::vector<double> p;
  double ssq, loglik, aicc;
  std::vector<double> se;
  std::vector<std::pair<double, double>> profile;
};

const std::vector<Reference>& references() {
  static const std::vector<Reference> refs = {
      {"nl_perca.csv",
       "vb",
       ErrorKind::Additive,
       {39.7050723449789, 0.371539973558448, -0.173808803778745},
       284.866699707705,
       -145.193284199934,
       299.02148903479,
       {2.130426641, 0.07355654695, 0.2847164098},
       {{36.37433317, 45.88635487}, {0.232477327, 0.5289863701}, {-0.9005303334, 0.2938197156}}},
      {"nl_perca.csv",
       "vb-l0",
       ErrorKind::Additive,
       {39.7050723539201, 0.371539970087994, 2.4829966046901},
       284.866699707705,
       -145.193284199934,
       299.02148903479,
       {2.130426672, 0.07355654724, 3.598649924},
       {{36.37433317, 45.88635487}, {0.232477327, 0.5289863701}, {-6.089991432, 8.684855275}}},
      {"nl_perca.csv",
       "vb-l0-fija",
       ErrorKind::Additive,
       {39.959236919674, 0.361587118342634},
       284.958335582234,
       -145.204219555764,
       296.783439111529,
       {1.3088832, 0.02603660755},
       {{37.57319628, 42.84602729}, {0.3121448667, 0.4163761765}}},
      {"nl_perca.csv",
       "francis",
       ErrorKind::Additive,
       {14.0340696604357, 32.7116352725468, 37.7998813516168},
       284.866699707705,
       -145.193284199934,
       299.021489034789,
       {1.287957628, 0.3523200062, 1.12541648},
       {{11.26265763, 16.44887703}, {32.00746777, 33.41496586}, {35.70993226, 40.22089575}}},
      {"nl_perca.csv",
       "gompertz",
       ErrorKind::Additive,
       {38.2941098006561, 0.513811851062459, 0.861988503648969},
       287.146317599438,
       -145.464282992992,
       299.563486620904,
       {1.639890818, 0.08242607818, 0.1207208773},
       {{35.55069936, 42.71992285}, {0.3586792393, 0.6997908702}, {0.5901513754, 1.078510242}}},
      {"nl_perca.csv",
       "logistico",
       ErrorKind::Additive,
       {37.4896761889399, 0.652419146941126, 1.47694798985068},
       290.528871870499,
       -145.862458859743,
       300.359838354407,
       {1.378918897, 0.08980553713, 0.1116650654},
       {{35.0811067, 41.08188294}, {0.4825739278, 0.8605916075}, {1.249775116, 1.737280769}}},
      // Richards' profiles have local minima and edges of the curve's domain
      // along the way: the reference's profiles of ti and b are not monotone
      // over their first bracket, and re-minimising it from several starts
      // moves the ends of L_inf and k. No profile end is checked here.
      {"nl_perca.csv",
       "richards",
       ErrorKind::Additive,
       {40.2566418590256, 0.334621437996004, -0.564546592467244, 0.802731753747581},
       284.732987324241,
       -145.177321336103,
       301.32238460769,
       {3.9776861, 0.2061722694, 2.265390262, 0.8091154069},
       {{kNone, kNone}, {kNone, kNone}, {kNone, kNone}, {kNone, kNone}}},
      {"nl_perca.csv",
       "gompertz",
       ErrorKind::Multiplicative,
       {37.2759661474359, 0.569045907190316, 0.903722471638611},
       0.375546896409737,
       -144.502118943396,
       297.639158521713,
       {1.526013655, 0.08083668337, 0.08996356053},
       {{34.67218165, 41.55013898}, {0.4057252308, 0.7480979802}, {0.6981854158, 1.066191543}}},
      {"nl_perca.csv",
       "vb",
       ErrorKind::Multiplicative,
       {39.1890158058352, 0.386894064203568, -0.120034146248387},
       0.367019742834419,
       -143.72121672924,
       296.0773540934,
       {2.040340012, 0.06575107594, 0.20326969},
       {{35.93087396, 45.11794168}, {0.2543696026, 0.5225358811}, {-0.6597664365, 0.2116725494}}},
      // Sixty fish to the day over ages 0.5-12 around a Richards curve with
      // b = -1.2 (a fixed draw): the inflexion is in the data, b is well
      // away from 0 and from the Gompertz limit, and every end is checked.
      {"mod_richards.csv",
       "richards",
       ErrorKind::Additive,
       {59.9881351465809, 0.496659474864202, 3.98100439986968, -1.25611512141201},
       59.0088674185938,
       -84.6366069609051,
       180.384325032921,
       {0.5617036251, 0.03812561531, 0.1663267169, 0.3145528367},
       {{58.94960411, 61.22408882},
        {0.4250100512, 0.5798193425},
        {3.632851372, 4.307731058},
        {-2.375196086, -0.8120796292}}},
      // Forty fish with ages to the day (a fixed draw around a Somers curve).
      // At its lower end the profile of t0 holds C at 1; the profile of C is
      // still below the criterion at C = 1, so C has no upper end.
      {"mod_seasonal.csv",
       "estacional",
       ErrorKind::Additive,
       {61.0414815579771, 0.41488891516458, -0.447984408535313, 0.816067015475529, 0.353109712329701},
       29.0161577545823,
       -50.3370090214959,
       115.219472588446,
       {0.8551439786, 0.02070840511, 0.0549191256, 0.2176463334, 0.02557971228},
       {{59.42549674, 62.94015227},
        {0.3731989553, 0.4577806228},
        {-0.5377028228, -0.286875803},
        {0.3756061897, kBeyond},
        {0.2944719632, 0.4117600384}}},
      // Sixty fish around a Somers curve with C = 0.5 (a fixed draw): C's
      // interval lies inside (0, 1).
      {"mod_seasonal2.csv",
       "estacional",
       ErrorKind::Additive,
       {60.1659407316425, 0.395918683147566, -0.401018040223857, 0.483911122506499, 0.322213129913189},
       19.7786151622854,
       -51.8440144773878,
       117.272934615153,
       {0.3093505231, 0.008880651687, 0.03678212438, 0.09602341887, 0.03712546716},
       {{59.56521548, 60.80679808},
        {0.378251481, 0.4138492903},
        {-0.4710501263, -0.3206603335},
        {0.2925195221, 0.6779335402},
        {0.2425594914, 0.3926811077}}},
      // Sixty fish around a Somers curve with C = 1.6, beyond what the form
      // allows: the least squares within 0 <= C <= 1 lie on C = 1, and C's
      // profile has no upper end.
      {"mod_seasonal3.csv",
       "estacional",
       ErrorKind::Additive,
       {59.7254927781954, 0.416404456634699, 0.0703676538120637, 1.0, 0.264919536085937},
       39.69993978804,
       -72.7464652561555,
       159.077836172688,
       {0.398751938, 0.01113187633, 0.02061057377, 0.1313915148, 0.02190078025},
       {{58.96976367, 60.53508465},
        {0.3956121152, 0.4376009823},
        {0.02493697865, 0.1061848713},
        {0.9455571513, kBeyond},
        {0.2316745908, 0.2966135021}}},
  };
  return refs;
}

// The program solves for an end to 30 bits (2e-9), the reference to 1e-12.
constexpr double kProfileTolerance = 1e-8;

void expect_rel(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

void expect_end(const std::optional<double>& end, const std::string& reason, double expected, const std::string& what) {
  if (std::isnan(expected)) return;
  if (std::isinf(expected)) {
    EXPECT_FALSE(end.has_value()) << what;
    EXPECT_EQ(reason, analysis::kNoLimit) << what;
    return;
  }
  ASSERT_TRUE(end.has_value()) << what << ": " << reason;
  expect_rel(*end, expected, kProfileTolerance, what);
}

TEST(GrowthModels, MatchIndependentReferenceValues) {
  for (const Reference& ref : references()) {
    SCOPED_TRACE(std::string(ref.model) + " " + ref.file);
    CurveSettings settings;
    settings.l0 = 3.0;  // vb-l0-fija only
    FitOptions options;
    options.error = ref.error;
    const ModelFit f = fit_model(sample_of(ref.file), ref.model, settings, options);
    ASSERT_TRUE(f.converged) << f.message;
    ASSERT_EQ(f.p.size(), static_cast<Eigen::Index>(ref.p.size()));
    for (std::size_t j = 0; j < ref.p.size(); ++j) {
      const auto k = static_cast<Eigen::Index>(j);
      // scipy's finite-difference fit stops within about 1e-9 of the optimum.
      expect_rel(f.p(k), ref.p[j], 1e-6, "estimate " + f.keys[j]);
      expect_rel(f.se(k), ref.se[j], 1e-5, "SE " + f.keys[j]);
      expect_end(f.profile[j].lo, f.profile[j].lo_reason, ref.profile[j].first, "profile lower " + f.keys[j]);
      expect_end(f.profile[j].hi, f.profile[j].hi_reason, ref.profile[j].second, "profile upper " + f.keys[j]);
    }
    expect_rel(f.ssq, ref.ssq, 1e-11, "S");
    expect_rel(f.loglik, ref.loglik, 1e-11, "loglik");
    ASSERT_TRUE(f.aicc.has_value());
    expect_rel(*f.aicc, ref.aicc, 1e-11, "AICc");
  }
}

TEST(GrowthModels, VonBertalanffyThroughTheInterfaceIsTheAnalysis) {
  for (const auto& [file, weighted] : {std::pair{"nl_perca.csv", false}, std::pair{"real/croaker2_agg.csv", true},
                                       std::pair{"real/croaker2_agg.csv", false}}) {
    SCOPED_TRACE(file);
    analysis::AnalysisOptions ao;
    ao.weighted = weighted;
    ao.bootstrap = 0;
    const analysis::AnalysisResult r = analysis::analyse(load(file), ao);
    const ModelFit f = fit_model(analysis::make_sample(load(file), weighted), "vb", {}, {});
    ASSERT_TRUE(f.converged);
    for (int j = 0; j < 3; ++j) {
      const auto k = static_cast<std::size_t>(j);
      expect_rel(f.p(j), r.b(j), 1e-8, "estimate");
      expect_rel(f.se(j), r.se(j), 1e-7, "SE");
      EXPECT_EQ(f.profile[k].lo.has_value(), r.profile[k].lo.has_value());
      EXPECT_EQ(f.profile[k].hi.has_value(), r.profile[k].hi.has_value());
      if (f.profile[k].lo && r.profile[k].lo) expect_rel(*f.profile[k].lo, *r.profile[k].lo, 1e-7, "profile lower");
      if (f.profile[k].hi && r.profile[k].hi) expect_rel(*f.profile[k].hi, *r.profile[k].hi, 1e-7, "profile upper");
    }
    expect_rel(f.ssq, r.ssq, 1e-12, "S");
    expect_rel(f.aic, r.aic, 1e-12, "AIC");
    ASSERT_TRUE(f.aicc && r.aicc);
    expect_rel(*f.aicc, *r.aicc, 1e-12, "AICc");
  }
}

TEST(ModelAveraging, UnconditionalStandardErrorOfBurnhamAndAnderson) {
  // Two models with weights 0.7 and 0.3 (hand computation):
  // θ̄ = 0.7·50 + 0.3·54 = 51.2;
  // SE = 0.7·√(4 + 1.2²) + 0.3·√(9 + 2.8²) = 0.7·√5.44 + 0.3·√16.84
  //    = 2.8637636022776753 (python3 math.sqrt).
  const Averaged a = model_average({{0.7, 50.0, 4.0}, {0.3, 54.0, 9.0}}, 0.95);
  EXPECT_NEAR(a.value, 51.2, 1e-13);
  EXPECT_NEAR(a.se, 2.8637636022776753, 1e-13);
  // z(0.975) = 1.959963984540054.
  EXPECT_NEAR(a.lo, 51.2 - 1.959963984540054 * 2.8637636022776753, 1e-12);
  EXPECT_NEAR(a.hi, 51.2 + 1.959963984540054 * 2.8637636022776753, 1e-12);
}

TEST(ModelComparison, OneCurveInThreeParameterisationsCountsOnce) {
  FitOptions options;
  options.profile = false;
  const Comparison c =
      compare_models(sample_of("nl_perca.csv"), {"vb", "vb-l0", "francis", "gompertz", "logistico"}, {}, options);
  ASSERT_EQ(c.rows.size(), 5u);
  double total = 0.0;
  int weighted = 0;
  for (const ComparisonRow& r : c.rows) {
    ASSERT_TRUE(r.fit.converged) << r.fit.id;
    if (r.fit.id == "vb-l0" || r.fit.id == "francis") {
      EXPECT_EQ(r.same_as, "vb");
      EXPECT_FALSE(r.weight.has_value());
      EXPECT_NEAR(*r.delta_aicc, 0.0, 1e-8);  // same S, same k
    }
    if (r.weight) {
      total += *r.weight;
      ++weighted;
    }
  }
  EXPECT_EQ(weighted, 3);
  EXPECT_NEAR(total, 1.0, 1e-14);
  // Weights from the reference AICc values (299.02148903479, 299.563486620904,
  // 300.359838354407): exp(-Δ/2) normalised.
  const double d1 = 299.563486620904 - 299.02148903479, d2 = 300.359838354407 - 299.02148903479;
  const double sum = 1.0 + std::exp(-d1 / 2) + std::exp(-d2 / 2);
  EXPECT_EQ(c.rows.front().fit.id, "vb");
  EXPECT_NEAR(*c.rows.front().weight, 1.0 / sum, 1e-6);
  ASSERT_TRUE(c.averaging.done);
  ASSERT_TRUE(c.averaging.linf.has_value());
  EXPECT_EQ(c.averaging.lengths.size(), c.observed_ages.size());
}

// Every model of the registry, one thread and four: the same table to the
// bit, the shared starts worked out once whichever thread asked first.
TEST(ModelComparison, SameTableOnAnyNumberOfThreads) {
  FitOptions options;
  options.profile = false;
  CurveSettings settings;
  settings.l0 = 5.0;
  const analysis::Sample sample = sample_of("mod_seasonal.csv");
  options.threads = 1;
  const Comparison one = compare_models(sample, model_ids(), settings, options);
  options.threads = 4;
  const Comparison four = compare_models(sample, model_ids(), settings, options);
  ASSERT_EQ(one.rows.size(), model_ids().size());
  ASSERT_EQ(four.rows.size(), one.rows.size());
  for (std::size_t i = 0; i < one.rows.size(); ++i) {
    const ModelFit& a = one.rows[i].fit;
    const ModelFit& b = four.rows[i].fit;
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.message, b.message) << a.id;
    EXPECT_EQ(a.converged, b.converged) << a.id;
    ASSERT_EQ(a.p.size(), b.p.size()) << a.id;
    for (Eigen::Index j = 0; j < a.p.size(); ++j) EXPECT_EQ(a.p(j), b.p(j)) << a.id;
    EXPECT_EQ(one.rows[i].weight, four.rows[i].weight) << a.id;
  }
}

// One model's starts and profile ends run side by side: the same fit on any
// number of threads.
TEST(GrowthModels, SameFitOnAnyNumberOfThreads) {
  for (const auto& [file, id] : {std::pair{"mod_richards.csv", "richards"},
                                 std::pair{"mod_seasonal2.csv", "estacional"}, std::pair{"nl_perca.csv", "gompertz"}}) {
    const analysis::Sample sample = sample_of(file);
    FitOptions options;
    options.threads = 1;
    const ModelFit one = fit_model(sample, id, {}, options);
    options.threads = 4;
    const ModelFit four = fit_model(sample, id, {}, options);
    EXPECT_EQ(one.p, four.p) << id;
    EXPECT_EQ(one.starts_converged, four.starts_converged) << id;
    ASSERT_EQ(one.profile.size(), four.profile.size()) << id;
    for (std::size_t j = 0; j < one.profile.size(); ++j) {
      EXPECT_EQ(one.profile[j].lo, four.profile[j].lo) << id << " " << j;
      EXPECT_EQ(one.profile[j].hi, four.profile[j].hi) << id << " " << j;
      EXPECT_EQ(one.profile[j].lo_reason, four.profile[j].lo_reason) << id << " " << j;
      EXPECT_EQ(one.profile[j].hi_reason, four.profile[j].hi_reason) << id << " " << j;
    }
  }
}

TEST(GrowthModels, RefusedWithTheReason) {
  const analysis::Sample whole = sample_of("nl_perca.csv");
  try {
    fit_model(whole, "estacional", {}, {});
    ADD_FAILURE() << "seasonal model on whole ages";
  } catch (const Failure& f) {
    EXPECT_NE(f.description().find("edades enteras"), std::string::npos) << f.description();
  }
  EXPECT_THROW(fit_model(whole, "vb-l0-fija", {}, {}), Failure);
  EXPECT_THROW(fit_model(whole, "no-such-model", {}, {}), Failure);
  CurveSettings reversed;
  reversed.t1 = 5.0;
  reversed.t3 = 2.0;
  EXPECT_THROW(fit_model(whole, "francis", reversed, {}), Failure);
}

TEST(GrowthModels, DerivedQuantitiesOfTheFittedCurve) {
  FitOptions options;
  options.ages = {3.0};
  options.lengths = {30.0, 100.0};
  const ModelFit f = fit_model(sample_of("nl_perca.csv"), "vb", {}, options);
  ASSERT_TRUE(f.converged);
  const double linf = f.p(0), k = f.p(1), t0 = f.p(2);
  for (const Derived& d : f.derived) {
    SCOPED_TRACE(d.what);
    if (d.what == "l0") {
      EXPECT_NEAR(*d.value, linf * (1 - std::exp(k * t0)), 1e-10);
    }
    if (d.what == "talla") {
      EXPECT_NEAR(*d.value, linf * (1 - std::exp(-k * (3.0 - t0))), 1e-10);
    }
    if (d.what == "edad" && *d.at == 30.0) {
      EXPECT_NEAR(*d.value, t0 - std::log(1 - 30.0 / linf) / k, 1e-9);
    }
    if (d.what == "edad" && *d.at == 100.0) {
      EXPECT_FALSE(d.value.has_value());  // beyond the asymptote
      EXPECT_FALSE(d.reason.empty());
    }
    if (d.what == "phi_prima") {
      EXPECT_NEAR(*d.value, std::log10(k) + 2 * std::log10(linf), 1e-12);
    }
    if (d.what == "t95") {
      EXPECT_NEAR(*d.value, t0 + std::log(20.0) / k, 1e-9);
    }
    if (d.value && d.se) {
      EXPECT_LT(*d.wald.lo, *d.value);
      EXPECT_GT(*d.wald.hi, *d.value);
    }
  }
}

// Every model from its own suggested start on every real data file:
// individual fish and means per age, weighted and not.
TEST(GrowthModels, SuggestedStartsConvergeOnRealData) {
  const char* files[] = {"cabezon", "croaker2", "europerch_tj", "reddrum", "stripedbass2"};
  FitOptions options;
  options.profile = false;
  options.check_starts = false;  // the suggested starts alone
  CurveSettings settings;
  settings.l0 = 0.0;
  for (const char* name : files) {
    for (const auto& [suffix, weighted] : {std::pair{"", false}, std::pair{"_agg", true}, std::pair{"_agg", false}}) {
      const std::string file = std::string("real/") + name + suffix + ".csv";
      const analysis::Sample sample = sample_of(file, weighted);
      for (const std::string& id : model_ids()) {
        if (id == "estacional") continue;  // whole or half-year ages: refused
        SCOPED_TRACE(file + (weighted ? " ponderado " : " ") + id);
        const ModelFit f = fit_model(sample, id, settings, options);
        EXPECT_TRUE(f.converged) << f.message;
      }
    }
  }
}

}  // namespace
}  // namespace nalvi::models
