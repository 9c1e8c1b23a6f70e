// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of k groups: every model's S, log-likelihood, AICc, weight
// and test against independent reference values for two and three groups
// under both variance structures; the pairwise tests with Holm's adjustment;
// identical groups; a group whose curve the data do not determine; one table
// split by a column against the same groups in separate files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/groups/group_comparison.h"
#include "core/groups/group_table.h"
#include "core/import/importer.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Names each group after its file's stem, so "grp_linf_a.csv" becomes grp_linf_a, the name that
// readings and refusals quote; the groups are read unweighted.
groups::GroupData from_file(const std::string& name) {
  Workspace s;
  load_data_file(s, test_data(name));
  return groups::group_from(s, std::filesystem::path(name).stem().string(), false);
}

// Files become groups in the given order, and that order is the group index that pairs and
// included refer to; only the variance structure departs from the default options.
groups::GroupAnalysis analyse(const std::vector<std::string>& files, groups::Variance v) {
  std::vector<groups::GroupData> data;
  for (const std::string& f : files) data.push_back(from_file(f));
  groups::GroupsOptions o;
  o.variance = v;
  return groups::analyse_groups(data, o);
}

// The same relative tolerance as in the two-group tests; a zero reference would demand exact
// equality.
void expect_rel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

// One analysis computed outside the program: which files, under which variance structure, the
// results for all eight models, the equal-variance test and the pairwise tests.
struct Reference {
  const char* name;
  std::vector<std::string> files;
  groups::Variance variance;
  struct Model {
    double ssq, loglik, aicc, weight;
    int df;
    // The general model's row has df 0, chi² 0 and p 1, and is never read past the weight, since
    // the general model carries no test.
    double chi2, p_chi2, f, p_f;  // f, p_f = -1: none (one variance per group)
  } models[8];                    // by shared set: bit 0 L_inf, bit 1 K, bit 2 t0
  // The test of equal variances across groups: chi², its df and p. The two-group references give
  // the same values under both structures, to rounding.
  struct {
    double chi2;
    int df;
    double p;
  } equal_variances;
  // a and b are group indices in file order, and parameter is 0 L_inf, 1 K, 2 t0. The references
  // list all pairs for L_inf, then for K, then for t0, each as (0,1), (0,2), (1,2).
  struct Pair {
    int a, b, parameter;
    double chi2, p, p_holm;
  };
  // Empty for two groups, where the references expect no pairwise tests.
  std::vector<Pair> pairs;
};

// From tests/core/groups/groups_k_reference.py (SciPy 1.10): each model one
// joint least-squares problem with parameters by group, solved by
// scipy.optimize.least_squares (method "lm", tolerances 1e-15) from many
// starts; with one variance per group the likelihood Σ N_g ln S_g is
// minimised by BFGS then polished by reweighted least squares. χ², F, AICc,
// weights, the equal-variance test and Holm's adjustment written out by hand
// in the script, p values from scipy.stats.
const Reference kReferences[] = {
    {"two_common",
     {"grp_linf_a.csv", "grp_linf_b.csv"},
     groups::Variance::Common,
     {
         {40.942690692427377, -57.223418263864303, 131.94683652772861, 0.051397867467436159, 0, 0, 1, -1, -1},
         {118.66219640775626, -78.505567660972304, 171.55658986739914, 1.2876458951575017e-10, 1, 42.564298794216,
          6.8396440149308186e-11, 64.540535798491689, 2.3037567275224713e-09},
         {41.672270674504631, -57.5766709614782, 129.69879646841093, 0.15816150781550703, 1, 0.70650539522779354,
          0.40060638276104543, 0.60586441611700503, 0.44173273363880339},
         {599.06334880120426, -110.88729924833842, 233.53930437902977, 4.4711681691534465e-24, 2, 107.32776196894824,
          4.9439333910618956e-24, 231.73980574764923, 1.5486801051217002e-20},
         {41.300510487874234, -57.39744945334445, 129.34035345214343, 0.18920635038034089, 1, 0.34806237896029302,
          0.55521202497889321, 0.2971439551099978, 0.5892367222813657},
         {222.19292941046024, -91.05087336319265, 193.86645260873823, 1.8419223065034432e-15, 2, 67.654910198656694,
          2.0366805385869195e-15, 75.257732359452788, 3.2552509663757904e-13},
         {41.787040462424315, -57.63167733941345, 127.02806056117984, 0.60123427420794939, 2, 0.81651815109829329,
          0.66480662136901081, 0.35058629140372571, 0.70679104088603362},
         {1526.9876594688892, -129.60099671857191, 268.34485058000098, 1.2373503270866138e-31, 3, 144.75515690941521,
          3.5648713407042044e-31, 411.35164041823901, 8.9804993897131047e-27},
     },
     {0.71643547037321798, 1, 0.39731563438971418},
     {}},
    {"two_per_group",
     {"grp_linf_a.csv", "grp_linf_b.csv"},
     groups::Variance::PerGroup,
     {
         {40.942690692427391, -56.865200528677704, 134.375562347678, 0.045344215065903949, 0, 0, 1, -1, -1},
         {119.98947720211271, -74.413035155839879, 166.32607031167976, 5.2306689826287797e-09, 1, 35.095669254324349,
          3.1389812002129488e-09, -1, -1},
         {41.697999297876237, -57.238456766217865, 131.97691353243573, 0.15044642099157191, 1, 0.7465124750803227,
          0.38758265310023654, -1, -1},
         {1935.2583598894239, -100.74725895245413, 216.0399724503628, 8.3814768666647225e-20, 2, 87.764116847552856,
          8.7551617095536242e-20, -1, -1},
         {41.313297906505213, -57.048938711792935, 131.59787742358589, 0.18183961613318608, 1, 0.36747636623046276,
          0.54438308848040862, -1, -1},
         {274.41458227370725, -84.385775650188208, 183.31700584583095, 1.0691101792857568e-12, 2, 55.041150243021008,
          1.1167760352837941e-12, -1, -1},
         {41.816833127204646, -57.295802150021643, 129.13705884549782, 0.62236974257760003, 2, 0.8612032426878784,
          0.65011785226921082, -1, -1},
         {2979.8412480049269, -104.95183438767306, 221.66837465769905, 5.0249129246349563e-21, 3, 96.173267717990711,
          1.033129708207089e-20, -1, -1},
     },
     {0.71643547037322863, 1, 0.3973156343897104},
     {}},
    {"three_common",
     {"grp_linf_a.csv", "grp_linf_b.csv", "grp_tres_c.csv"},
     groups::Variance::Common,
     {
         {149.70259494752978, -118.00462747660336, 260.16019834943313, 0.054414658753654838, 0, 0, 1, -1, -1},
         {284.59666151781391, -138.56214202240864, 295.7424658629991, 1.0212326531294737e-09, 2, 41.115029091610552,
          1.1802795192441355e-09, 24.779709610130745, 2.1256267097931058e-08},
         {157.69025979566919, -119.6680547511889, 257.95429132055961, 0.1639541957133665, 2, 3.3268545491710881,
          0.18948843703893453, 1.4673144670660137, 0.23942673571244066},
         {960.84439560521946, -177.49780670925696, 368.46929762904023, 1.647000880843413e-25, 4, 118.98635846530721,
          8.7932001355800826e-25, 74.502380957072859, 1.5133494649959496e-21},
         {150.19598778297376, -118.10992030483446, 254.83802242785075, 0.77877450814367566, 2, 0.21058565646220018,
          0.90006092074581456, 0.090635055320618926, 0.91348710046893866},
         {411.21352232941547, -150.33941061415297, 314.15250543883224, 1.0266806878159388e-13, 4, 64.669566275099214,
          3.0205062865035871e-13, 24.01945839857509, 1.5807292847283905e-11},
         {193.94530737522254, -126.29024581182726, 266.05417583418085, 0.002856636367967571, 4, 16.571236670447803,
          0.0023410597967081907, 4.0636389509079356, 0.0058797271343665339},
         {1801.8369861319734, -197.6177905401633, 403.91354718202149, 3.3118665852288024e-33, 6, 159.22632612711988,
          8.6355767473374921e-32, 101.16434693621831, 6.8815809424226754e-28},
     },
     {17.903670484010114, 2, 0.00012949927931114676},
     {
         {0, 1, 0, 26.762056927410043, 2.3011147746924426e-07, 6.9033443240773281e-07},
         {0, 2, 0, 25.104815507055939, 5.4297096885153298e-07, 1.085941937703066e-06},
         {1, 2, 0, 16.396422800237506, 5.1382108434228709e-05, 5.1382108434228709e-05},
         {0, 1, 1, 0.31114829409532901, 0.57697639960952674, 0.63526418386389671},
         {0, 2, 1, 3.2793985137922421, 0.07015463537751257, 0.21046390613253771},
         {1, 2, 1, 0.99867186199632929, 0.31763209193194836, 0.63526418386389671},
         {0, 1, 2, 0.15279055150208032, 0.69588274470501466, 1},
         {0, 2, 2, 0.0028994815456513247, 0.95705719538116085, 1},
         {1, 2, 2, 0.18899091040238433, 0.6637578042570923, 1},
     }},
    {"three_per_group",
     {"grp_linf_a.csv", "grp_linf_b.csv", "grp_tres_c.csv"},
     groups::Variance::PerGroup,
     {
         {149.70259494752992, -109.05279223459829, 248.22323152802011, 0.044251126968201972, 0, 0, 1, -1, -1},
         {317.49393374070473, -134.32080991853849, 292.79256323330338, 9.2857486689396791e-12, 2, 50.536035367880402,
          1.0622808471059972e-11, -1, -1},
         {159.23690072517206, -110.43290884425497, 245.01676108473634, 0.21988750199095841, 2, 2.7602332193133634,
          0.25154921828144816, -1, -1},
         {1307.6755136882405, -172.73094467891787, 364.08007117601755, 3.075609974248694e-27, 4, 127.35630488863916,
          1.4311573366427627e-26, -1, -1},
         {150.29810518158155, -109.26652783248015, 242.68399906118671, 0.70591658062300566, 2, 0.42747119576372938,
          0.80756187786849121, -1, -1},
         {419.77676559719254, -150.14085923105145, 318.89990028028473, 1.9892103782075625e-17, 4, 82.17613399290633,
          6.0233515524698902e-17, -1, -1},
         {210.77496101506995, -115.19305032777841, 249.00428247373864, 0.029944790408548323, 4, 12.280516186360245,
          0.015382740113037448, -1, -1},
         {3167.0832922088994, -177.97002366620063, 369.41373154292756, 2.1366905429187637e-28, 6, 137.83446286320469,
          2.8698154125791983e-27, -1, -1},
     },
     {17.903670484010192, 2, 0.00012949927931114172},
     {
         {0, 1, 0, 35.095669254324328, 3.1389812002129843e-09, 9.4169436006389535e-09},
         {0, 2, 0, 16.151228631379048, 5.8480622732529967e-05, 5.8480622732529967e-05},
         {1, 2, 0, 25.488518353682121, 4.450234144246804e-07, 8.9004682884936079e-07},
         {0, 1, 1, 0.74651247508035712, 0.38758265310022566, 0.60994813281826721},
         {0, 2, 1, 2.5936344470915311, 0.10729387914724073, 0.32188163744172216},
         {1, 2, 1, 1.0523169888296355, 0.3049740664091336, 0.60994813281826721},
         {0, 1, 2, 0.36747636623043034, 0.5443830884804266, 1},
         {0, 2, 2, 0.0023437649471598435, 0.9613875403026485, 1},
         {1, 2, 2, 0.20254507074946884, 0.65267433361301208, 1},
     }},
};

TEST(GroupsK, MatchReferenceValues) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.name);
    const groups::GroupAnalysis a = analyse(ref.files, ref.variance);
    // Each of the three parameters is shared or not: 2^3 = 8 models, whatever the number of
    // groups.
    ASSERT_EQ(a.models.size(), 8u);
    // included lists the groups that enter the tests; every fixture here determines its curve, so
    // all are in.
    ASSERT_EQ(a.included.size(), ref.files.size());
    for (unsigned m = 0; m < 8; ++m) {
      SCOPED_TRACE(groups::model_name(groups::von_bertalanffy(), m));
      const groups::SharedModel& got = a.models[m];
      const Reference::Model& want = ref.models[m];
      // The optimum is found to ~1e-12 relative in the objective; the
      // reference's reweighting stops near 1e-9 in the estimates, so S agrees
      // to ~1e-8 and the log-likelihood, which is flat at the optimum, closer.
      expect_rel(got.total, want.ssq, 1e-7, "S");
      expect_rel(got.loglik, want.loglik, 1e-10, "loglik");
      // AICc is optional, but it must be present for every model here.
      ASSERT_TRUE(got.aicc.has_value());
      expect_rel(*got.aicc, want.aicc, 1e-10, "AICc");
      expect_rel(got.weight, want.weight, 1e-6, "weight");
      // The general model is the one all others are tested against, so it has no test of its own.
      if (m == 0) {
        EXPECT_FALSE(got.against_general.has_value());
        continue;
      }
      const groups::LrTest& t = *got.against_general;
      EXPECT_EQ(t.df, want.df);
      expect_rel(t.chi2, want.chi2, 1e-8, "chi2");
      expect_rel(t.p_chi2, want.p_chi2, 1e-6, "p chi2");
      // A negative reference marks the per-group variance case, where no F test is given and the
      // optional must stay empty.
      if (want.f < 0) {
        EXPECT_FALSE(t.f.has_value());
      } else {
        expect_rel(*t.f, want.f, 1e-8, "F");
        expect_rel(*t.p_f, want.p_f, 1e-6, "p F");
      }
    }
    // df is 1 with two groups and 2 with three in these references.
    EXPECT_EQ(a.equal_variances.df, ref.equal_variances.df);
    expect_rel(a.equal_variances.chi2, ref.equal_variances.chi2, 1e-10, "equal variances");
    expect_rel(a.equal_variances.p_chi2, ref.equal_variances.p, 1e-8, "equal variances p");
    // Pairs are compared by position, so a.pairs must follow the reference order as well as its
    // contents. The Holm adjustment runs within each parameter's three pairs: for K, 0.0702·3 =
    // 0.210, 0.3176·2 = 0.635, and 0.577·1 is raised to 0.635.
    ASSERT_EQ(a.pairs.size(), ref.pairs.size());
    for (std::size_t i = 0; i < ref.pairs.size(); ++i) {
      const Reference::Pair& want = ref.pairs[i];
      const groups::PairTest& got = a.pairs[i];
      SCOPED_TRACE("pair " + std::to_string(i));
      EXPECT_EQ(got.a, want.a);
      EXPECT_EQ(got.b, want.b);
      EXPECT_EQ(got.parameter, want.parameter);
      expect_rel(got.chi2, want.chi2, 1e-8, "pair chi2");
      expect_rel(got.p, want.p, 1e-7, "pair p");
      expect_rel(got.p_holm, want.p_holm, 1e-7, "pair p Holm");
    }
  }
}

TEST(GroupsK, NestedTestsAgreeWithTheirModels) {
  const groups::GroupAnalysis a =
      analyse({"grp_linf_a.csv", "grp_linf_b.csv", "grp_tres_c.csv"}, groups::Variance::Common);
  // 3^3 − 2^3 ordered pairs (wide ⊂ narrow) among the 8 models.
  ASSERT_EQ(a.nested.size(), 19u);
  // Used as the number of observations N in both formulas below.
  const double n = a.n_included;
  for (const groups::NestedTest& t : a.nested) {
    const groups::SharedModel& w = a.models[t.wider];
    const groups::SharedModel& r = a.models[t.narrower];
    // The degrees of freedom are the parameters given up: with three groups the general model has
    // 9 curve parameters and common L_inf has 7, so df is 2.
    EXPECT_EQ(t.test.df, w.curve_parameters - r.curve_parameters);
    // χ² = N ln(S_narrower / S_wider); the absolute 1e-12 keeps the tolerance above zero when χ²
    // itself is 0.
    EXPECT_NEAR(t.test.chi2, n * std::log(r.total / w.total), 1e-9 * t.test.chi2 + 1e-12);
    // F divides the rise in S per lost parameter by the wider model's residual variance, S_w / (N
    // − p_w).
    EXPECT_NEAR(*t.test.f, ((r.total - w.total) / t.test.df) / (w.total / (n - w.curve_parameters)),
                1e-9 * *t.test.f + 1e-12);
  }
}

TEST(GroupsK, IdenticalGroupsGiveNoDifference) {
  for (groups::Variance v : {groups::Variance::Common, groups::Variance::PerGroup}) {
    // Three copies of one file: every shared model can fit exactly as well as the general one.
    const groups::GroupAnalysis a = analyse({"grp_linf_a.csv", "grp_linf_a.csv", "grp_linf_a.csv"}, v);
    for (unsigned m = 1; m < 8; ++m) {
      const groups::LrTest& t = *a.models[m].against_general;
      // Exact equality, not closeness: the shared fits must land on the general S to the bit for
      // χ² = N ln 1 to be 0 and p to be exactly 1.
      EXPECT_EQ(t.chi2, 0.0) << m;
      EXPECT_EQ(t.p_chi2, 1.0) << m;
      // With per-group variances there is no F test, so F is checked only where present.
      if (t.f) {
        EXPECT_EQ(*t.f, 0.0);
        EXPECT_EQ(*t.p_f, 1.0);
      }
    }
    for (const groups::PairTest& p : a.pairs) {
      EXPECT_EQ(p.chi2, 0.0);
      EXPECT_EQ(p.p_holm, 1.0);
    }
    // Identical groups have identical residual sums, so the equal-variance χ² is 0 as well.
    EXPECT_EQ(a.equal_variances.chi2, 0.0);
    EXPECT_NE(a.reading.find("una sola curva describe todos los grupos (p = 1)"), std::string::npos) << a.reading;
  }
}

TEST(GroupsK, ProfileIntervalsUnderPooledAndOwnVariance) {
  // From tests/core/groups/groups_profile_reference.py (scipy least_squares
  // with the parameter held, brentq on (S_θ − S) / s² = t²), grp_linf_a beside
  // grp_linf_b: pooled s² = S / (N − 6) on 34 df, own s² = S_a / 17 on 17 df.
  const double pooled[3][2] = {
      {58.97316315, 62.95750805}, {0.2517767862, 0.3335655679}, {-0.8084429433, -0.2951484247}};
  // The intervals from group a's own fit are wider than the pooled ones; for example, L_inf is
  // 58.76–63.28 against 58.97–62.96.
  const double own[3][2] = {{58.75962351, 63.28481964}, {0.2466501195, 0.3392303793}, {-0.8494932098, -0.2674693076}};
  const groups::GroupAnalysis a = analyse({"grp_linf_a.csv", "grp_linf_b.csv"}, groups::Variance::Common);
  for (int j = 0; j < 3; ++j) {
    const auto uj = static_cast<std::size_t>(j);
    // pooled[g] is group g's estimate under the pooled variance and strata[g].fit is its separate
    // fit. Both ends are optionals dereferenced unchecked, so each must be found here.
    expect_rel(*a.pooled[0].profile[uj].lo, pooled[j][0], 1e-8, "pooled lo");
    expect_rel(*a.pooled[0].profile[uj].hi, pooled[j][1], 1e-8, "pooled hi");
    expect_rel(*a.strata[0].fit.profile[uj].lo, own[j][0], 1e-8, "own lo");
    expect_rel(*a.strata[0].fit.profile[uj].hi, own[j][1], 1e-8, "own hi");
  }
  // The chosen variance picks which the comparison reports.
  EXPECT_EQ(&a.estimate(0), &a.pooled[0]);
}

TEST(GroupsK, HolmAdjustment) {
  // By hand: sorted 0.005·4 = 0.02, 0.01·3 = 0.03, 0.03·2 = 0.06, 0.04·1 =
  // 0.04 raised to 0.06 (never below an earlier step); ties keep their order.
  const struct {
    // p and want are both in input order, not sorted; the result must keep each value at its input
    // position.
    std::vector<double> p, want;
  } cases[] = {
      {{0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
      {{0.5, 0.6}, {1.0, 1.0}},
      {{0.02}, {0.02}},
      {{0.01, 0.01, 0.2}, {0.03, 0.03, 0.2}},
  };
  // Worked tie case: 0.01·3 = 0.03, the tied 0.01·2 = 0.02 is raised to 0.03, and then 0.2·1 =
  // 0.2. Likewise {0.5, 0.6} gives 0.5·2 = 1.0, with 0.6·1 = 0.6 raised to 1.0.
  for (const auto& c : cases) {
    const std::vector<double> got = groups::holm(c.p);
    ASSERT_EQ(got.size(), c.want.size());
    // 1e-15 absorbs the rounding of products such as 0.01·3.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-15) << i;
  }
}

TEST(GroupsK, PValueText) {
  const struct {
    double p;
    const char* text;
  } cases[] = {{0.04612, "0.0461"}, {0.44219, "0.442"},    {1.0, "1"},       {0.5, "0.5"},
               {0.001, "0.001"},    {0.000999, "< 0.001"}, {0.0, "< 0.001"}, {0.99951, "1"}};
  // Three significant digits without trailing zeros: 0.04612 gives "0.0461", 0.44219 gives "0.442"
  // and 0.99951 rounds to "1". 0.001 itself prints as is, and anything smaller, zero included,
  // prints as "< 0.001".
  for (const auto& c : cases) EXPECT_EQ(groups::p_text(c.p), c.text) << c.p;
}

TEST(GroupsK, UndeterminedGroupIsLeftOutAndNamed) {
  const groups::GroupAnalysis a =
      analyse({"grp_linf_a.csv", "grp_plano.csv", "grp_linf_b.csv"}, groups::Variance::Common);
  // included holds indices into the input list, so grp_plano, index 1, is skipped and grp_linf_b
  // keeps index 2.
  EXPECT_EQ(a.included, (std::vector<int>{0, 2}));
  // The undetermined group stays in strata with its own fit flagged, and its general-model
  // parameters are left empty.
  EXPECT_FALSE(a.strata[1].fit.determined);
  EXPECT_TRUE(a.models[0].params[1].empty());
  EXPECT_TRUE(a.pairs.empty());  // two groups left: no pairs
  EXPECT_NE(a.reading.find("Aviso: el grupo «grp_plano» queda fuera de las pruebas"), std::string::npos) << a.reading;
  // The tests are those of the two other groups alone.
  const groups::GroupAnalysis two = analyse({"grp_linf_a.csv", "grp_linf_b.csv"}, groups::Variance::Common);
  // The comparison is model by model, to 1e-9 relative.
  for (unsigned m = 0; m < 8; ++m) EXPECT_NEAR(a.models[m].total, two.models[m].total, 1e-9 * two.models[m].total);
  // With only one group left there is nothing to compare.
  try {
    analyse({"grp_linf_a.csv", "grp_plano.csv"}, groups::Variance::Common);
    ADD_FAILURE() << "compared a group with no curve";
  } catch (const Failure& f) {
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the group's name.
    EXPECT_EQ(std::string(f.what()).rfind("El grupo «grp_plano» ", 0), 0u) << f.what();
  }
}

TEST(GroupsK, ColumnOfOneTableGivesTheSameGroupsAsFiles) {
  // The raw bytes of one file; detect_settings infers the format from those bytes, and the group
  // column is then chosen by its header name.
  const std::string bytes = read_import_file(test_data("grp_columna.csv"));
  const groups::GroupTable t = groups::read_group_table(bytes, detect_settings(bytes), "zona", false);
  ASSERT_EQ(t.groups.size(), 3u);
  EXPECT_EQ(t.groups[0].name, "norte");
  EXPECT_EQ(t.groups[2].name, "este");
  // The column may also be given by number; "1" is refused below as the age column, so numbering
  // starts at 1.
  EXPECT_EQ(groups::read_group_table(bytes, detect_settings(bytes), "3", false).column, 3);
  std::vector<groups::GroupData> files{from_file("grp_linf_a.csv"), from_file("grp_linf_b.csv"),
                                       from_file("grp_tres_c.csv")};
  for (std::size_t g = 0; g < 3; ++g) {
    // File groups are named by stem; copying the column's labels makes the readings comparable
    // word for word.
    files[g].name = t.groups[g].name;
    // Each group taken from the column must carry the same ages and lengths, in the same order, as
    // its own file.
    EXPECT_EQ(t.groups[g].age, files[g].age);
    EXPECT_EQ(t.groups[g].length, files[g].length);
  }
  const groups::GroupAnalysis x = groups::analyse_groups(t.groups, {});
  const groups::GroupAnalysis y = groups::analyse_groups(files, {});
  // The same data in the same order, under default options, must give the very same S and reading,
  // compared exactly.
  for (unsigned m = 0; m < 8; ++m) EXPECT_EQ(x.models[m].total, y.models[m].total);
  EXPECT_EQ(x.reading, y.reading);
  const struct {
    const char* which;
    const char* message;
  } refused[] = {{"sexo", "No hay ninguna columna llamada «sexo»"},
                 {"7", "La columna de grupo 7 no existe"},
                 {"1", "La columna de grupo no puede ser la de la edad"}};
  for (const auto& r : refused) {
    try {
      groups::read_group_table(bytes, detect_settings(bytes), r.which, false);
      ADD_FAILURE() << r.which;
    } catch (const Failure& f) {
      // Only the start of the message is checked, again through rfind at position 0.
      EXPECT_EQ(std::string(f.what()).rfind(r.message, 0), 0u) << f.what();
    }
  }
}

TEST(GroupsK, GroupColumnBesideFrequenciesAndMissingValues) {
  // Weighted rows count the whole part of their frequency (0 below 1); a row
  // without age, length or label is left out and counted.
  const std::string counted = "edad,talla,frecuencia,sexo\n1,10,2.7,M\n2,18,1,H\n3,24,0.5,M\n,20,1,H\n4,28,3,\n";
  // Traced: M gets the row 1,10 with 2.7 → 2 and the row 3,24 with 0.5 → 0, and H gets 2,18. The
  // row without age and the row without label are left out, so omitted is 2. The last argument
  // asks for frequencies.
  const groups::GroupTable w = groups::read_group_table(counted, detect_settings(counted), "sexo", true);
  ASSERT_EQ(w.groups.size(), 2u);
  EXPECT_EQ(w.groups[0].name, "M");
  EXPECT_EQ(w.groups[0].weight, (std::vector<double>{2.0, 0.0}));
  EXPECT_EQ(w.omitted, 2);
  // Three nameless numeric columns (a year code as the group): the importer
  // would take the third for the frequency; chosen as the group column, it is
  // the group column.
  const std::string nameless = "1,10,2019\n2,18,2020\n3,24,2019\n";
  // With no header row, "3" picks the third column as the group, giving labels 2019 and 2020. The
  // second holds only the row with age 2 and length 18.
  const groups::GroupTable t = groups::read_group_table(nameless, detect_settings(nameless), "3", false);
  ASSERT_EQ(t.groups.size(), 2u);
  EXPECT_EQ(t.groups[1].name, "2020");
  EXPECT_EQ(t.groups[1].length, (std::vector<double>{18.0}));
  // The same column choice with frequencies requested is refused.
  EXPECT_THROW(groups::read_group_table(nameless, detect_settings(nameless), "3", true), Failure);
}

TEST(GroupsK, ReadingSaysWhichGroupIsLargerAndWhyCurvesDifferAsWholes) {
  const groups::GroupAnalysis linf = analyse({"grp_linf_a.csv", "grp_linf_b.csv"}, groups::Variance::Common);
  // The same wording as the two-group reading in GroupComparison, with file stems as names.
  EXPECT_NE(linf.reading.find("el grupo «grp_linf_a» alcanza una L_inf mayor que «grp_linf_b» (60.8 frente a 44.3; "
                              "p < 0.001); K no difiere (p = 0.442); t0 no difiere (p = 0.589)"),
            std::string::npos)
      << linf.reading;
  // The reading also names grp_linf_a as having the larger mean length along the curve.
  EXPECT_NE(linf.reading.find("la talla media de la curva es mayor en «grp_linf_a»"), std::string::npos);
  // The "no single parameter differs" sentence must be absent here, since L_inf differs on its
  // own.
  EXPECT_EQ(linf.reading.find("Ningún parámetro"), std::string::npos);
  // No parameter alone differs (p 0.0908, 0.256, 0.295), the curves do (p =
  // 0.0261): the reading quotes the correlation of L_inf and K in «grp_cor_a»,
  // −0.962 (scipy: the correlation from (JᵀJ)⁻¹ of that group's own fit).
  const groups::GroupAnalysis cor = analyse({"grp_cor_a.csv", "grp_cor_b.csv"}, groups::Variance::Common);
  for (const char* part : {"L_inf no difiere (p = 0.0908); K no difiere (p = 0.256); t0 no difiere (p = 0.295); "
                           "las curvas difieren (p = 0.0261).",
                           "Ningún parámetro difiere por sí solo, pero las curvas como un todo sí",
                           "(r = -0.962 entre L_inf y K en «grp_cor_a»)"}) {
    // Each part is searched for separately, so their order within the reading is not checked.
    EXPECT_NE(cor.reading.find(part), std::string::npos) << part << "\n" << cor.reading;
  }
}

}  // namespace
}  // namespace nalvi
