// SPDX-License-Identifier: GPL-3.0-or-later
// The group comparison with the other growth models: every model's S, test
// and AICc against independent reference values for the Gompertz and
// logistic curves with two and three groups of real fish, under one variance
// and one per group, and the pairwise tests with Holm's adjustment; the
// family of 2^p models of a four-parameter curve; the models that cannot be
// built for the data; the same results on one thread and on several.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "core/groups/group_comparison.h"
#include "core/groups/group_table.h"
#include "core/import/importer.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Atlantic croaker by sex (H, M), and with the perch of Tjeukemeer a third.
std::vector<groups::GroupData> croaker_by_sex() {
  // The raw bytes are read once so the same buffer serves both to detect the import settings and
  // to read the table; the rows are split into groups by the "Sexo" column.
  const std::string bytes = read_import_file(test_data("real/croaker2_hoja.csv"));
  // Only the groups of the table read are kept; the first test pins this to two groups, the first
  // named "H", which is the order the reference values were computed in.
  return groups::read_group_table(bytes, detect_settings(bytes), "Sexo", false).groups;
}

// Builds the three-group set: the two croaker groups at indices 0 and 1, then the perch at index
// 2, which is the order the pair references use (0-1, 0-2, 1-2).
std::vector<groups::GroupData> with_perch() {
  std::vector<groups::GroupData> out = croaker_by_sex();
  // A local Workspace receives the perch file; group_from then turns its contents into the third
  // group, named "perca".
  Workspace s;
  load_data_file(s, test_data("real/europerch_tj.csv"));
  out.push_back(groups::group_from(s, "perca", false));
  return out;
}

// Runs the comparison for a curve named as the program names it, with profiles switched off
// because no test using this helper checks them; the variance defaults to one common variance, as
// the first and third tests need.
groups::GroupAnalysis analyse(const std::vector<groups::GroupData>& data, const std::string& model,
                              groups::Variance variance = groups::Variance::Common) {
  groups::GroupsOptions o;
  // The curve is chosen from its name with default CurveSettings and the data; group_curve throws
  // Failure for a model it cannot build for these data, as the refusal test shows.
  o.model = groups::group_curve(model, {}, data);
  o.variance = variance;
  o.profiles = false;
  return groups::analyse_groups(data, o);
}

// One reference row for a shared-parameter model under a common variance: residual sum of squares
// S, AICc, then the test against the general model as degrees of freedom, χ² with its p and F with
// its p. The general model's row holds df 0, χ² and F 0 and both p equal to 1.
struct Model {
  double ssq, aicc;
  int df;
  // The F test and its p are kept beside χ² because under a common variance the program reports
  // both; the per-group references below have no F.
  double chi2, p_chi2, f, p_f;
};

// Reference values for one curve and one number of groups k, the eight models indexed by the
// bitmask of shared parameters.
struct Reference {
  const char* model;
  int k;
  // Index 5, say, is bits 0 and 2: L_inf and ti shared, g by group. The rows bear out df = (shared
  // count)·(k − 1): index 3 has df 2 with k = 2 and 4 with k = 3, index 7 has 3 and 6.
  Model models[8];  // by shared set: bit 0 L_inf, bit 1 g, bit 2 ti
};

// From tests/core/groups/groups_models_reference.py (SciPy 1.10, run as
// "groups_models_reference.py gompertz" and "... logistico"): each model one
// joint least-squares problem with parameters by group, solved by
// scipy.optimize.least_squares (method "lm", tolerances 1e-15) from a grid of
// 48 starts and the optima of the models fitted before it; χ², F and AICc
// written out in the script, p values from scipy.stats.
const Reference kReferences[] = {
    {"gompertz",
     2,
     {{5431.8118393792993, 1819.2827710496549, 0, 0, 1, 0, 1},
      {5484.4181913271659, 1820.2565454759883, 1, 3.0649682858915304, 0.079996723512567341, 3.0216771664921938,
       0.083145001366515633},
      {5438.9126473678043, 1817.6070154185702, 1, 0.41543822847332967, 0.51922210123394308, 0.40786613342385863,
       0.52352308651246415},
      {5716.444132906865, 1831.35538612802, 2, 16.241597708638061, 0.00029729107329754521, 8.1745537406859441,
       0.00034651784691025006},
      {5431.9265987698473, 1817.1982955930489, 1, 0.0067184029518992947, 0.93467385822723403, 0.0065917102634880185,
       0.9353434264699052},
      {5537.5161195725414, 1821.2426965422483, 2, 6.1289081228662248, 0.046679318949867883, 3.035795089697011,
       0.049457865520984877},
      {5465.6323640259197, 1817.0876386483271, 2, 1.9738502289451496, 0.37272100522757601, 0.97131528132529887,
       0.37972655177232073},
      {6492.5481851854292, 1869.7748590479246, 3, 56.72558279369354, 2.9409586925099176e-12, 20.309352243034166,
       4.7662894574809588e-12}}},
    {"gompertz",
     3,
     {{5718.9581569787379, 2156.5491736620806, 0, 0, 1, 0, 1},
      {5785.8375585560134, 2156.832292233863, 2, 4.4878223737277221, 0.10604293848307124, 2.204381786205698,
       0.11173871732580289},
      {5750.7883845094466, 2154.486888495755, 2, 2.1424186356194119, 0.34259396182496493, 1.0491417710788651,
       0.35125847351046363},
      {6309.8808053215325, 2186.1395762069542, 4, 37.955433327635063, 1.1445327472800751e-07, 9.738567423918898,
       1.6634215258160381e-07},
      {5886.3741422927396, 2163.4819456247105, 2, 11.137475764574749, 0.0038152927436523286, 5.5181227708721385,
       0.0043442730410105102},
      {6103.785410017942, 2173.3214237559409, 4, 25.137280876622096, 4.721121166712345e-05, 6.3420587462570301,
       6.0095802423765691e-05},
      {5961.0621351644886, 2164.1884854495065, 4, 16.004342570187596, 0.0030133421030225272, 3.989940006146445,
       0.0034917072610573018},
      {7153.72096499083, 2230.4720450885075, 6, 86.404551216452944, 1.6887741736818641e-16, 15.763523231951545,
       3.5825425487141871e-16}}},
    {"logistico",
     2,
     {{5447.5790855662044, 1820.2045115832, 0, 0, 1, 0, 1},
      {5510.6227956051589, 1821.7723342662453, 1, 3.6590165426031405, 0.055766541091285517, 3.6107116983891201,
       0.058330251636988371},
      {5454.9997071250264, 1818.5461984328701, 1, 0.43288070922794253, 0.51057880301638237, 0.42500235241868178,
       0.51493141450974877},
      {5724.5307999581028, 1831.8049213408187, 2, 15.769392387891754, 0.00037646096529074318, 7.930948182030038,
       0.00043684664936909274},
      {5448.9192199806039, 1818.1915378516092, 1, 0.078220127967320474, 0.77972408621236156, 0.07675371586627952,
       0.78192931172689628},
      {5525.9817128483292, 1820.5796254732602, 2, 4.5440965203332686, 0.10310078642841522, 2.245182614864274,
       0.10761670148159433},
      {5481.3722772126694, 1818.0020980838819, 2, 1.966569130954998, 0.37408038725564763, 0.96772122332586641,
       0.38108530681882713},
      {6514.5916334948997, 1870.8527014285003, 3, 56.881684640724352, 2.7237585300616309e-12, 20.370388982255687,
       4.4202585298797993e-12}}},
    {"logistico",
     3,
     {{5738.1079574367086, 2157.8395266698249, 0, 0, 1, 0, 1},
      {5822.7701084304163, 2159.2884028647854, 2, 5.6535799969060019, 0.059202589384066875, 2.7811981894887374,
       0.06323607162480635},
      {5786.1060664986353, 2156.8502052257045, 2, 3.2153823578245144, 0.20034965198989324, 1.5767642618935473,
       0.20800229796676764},
      {6343.5438674741072, 2188.1934032115319, 4, 38.718907324468503, 7.9627342463698193e-08, 9.9444511926742027,
       1.1664635409850223e-07},
      // The croaker's curves with ti shared leave the basin of the general
      // model's (L_inf 54 and 50 against 43 and 36).
      {5925.5558206944315, 2166.0427774926202, 2, 12.407954624740478, 0.0020213749872571053, 6.1577653272081196,
       0.0023359771596396287},
      {6131.7600058779044, 2175.0864799835549, 4, 25.611984096491959, 3.7887498925959498e-05, 6.4658430689680753,
       4.8464400400771575e-05},
      {5980.4708889939648, 2165.4432298043421, 4, 15.968733917278811, 0.0030614062913859545, 3.9808777507691824,
       0.003546108048709167},
      {7181.7650765756316, 2231.9822890871419, 6, 86.62444220734335, 1.5204758887866111e-16, 15.808309927026357,
       3.2320177435604819e-16}}},
};

// Fits all eight models of each curve to two and to three groups and checks S, AICc, convergence
// and the tests against the general model to near double precision.
TEST(GroupsModels, GompertzAndLogisticMatchReferenceValues) {
  // Both data sets are built once and reused by every reference row.
  const std::vector<groups::GroupData> two = croaker_by_sex(), three = with_perch();
  ASSERT_EQ(two.size(), 2u);
  // Pins the group order, since the references store per-group results in this order.
  ASSERT_EQ(two[0].name, "H");
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(std::string(ref.model) + " k = " + std::to_string(ref.k));
    // k selects the two- or three-group data set.
    const groups::GroupAnalysis a = analyse(ref.k == 2 ? two : three, ref.model);
    EXPECT_EQ(a.model, ref.model);
    // The key order must match the bit order of the reference index (bit 0 L_inf, bit 1 g, bit 2
    // ti).
    EXPECT_EQ(a.parameter_keys, (std::vector<std::string>{"linf", "g", "ti"}));
    // Three parameters, each shared or not, give 2^3 = 8 models.
    ASSERT_EQ(a.models.size(), 8u);
    // Every group must be included in the fit, or the counts behind AICc and the tests would
    // differ.
    ASSERT_EQ(a.included.size(), static_cast<std::size_t>(ref.k));
    for (unsigned m = 0; m < 8; ++m) {
      SCOPED_TRACE(groups::model_name(*a.curve, m));
      const groups::SharedModel& got = a.models[m];
      const Model& want = ref.models[m];
      // Tolerances are relative: 1e-9 of S ≈ 5.4e-6 for S ≈ 5432.
      EXPECT_NEAR(got.total, want.ssq, 1e-9 * want.ssq);
      // AICc is optional, so its presence is asserted before it is dereferenced.
      ASSERT_TRUE(got.aicc.has_value());
      EXPECT_NEAR(*got.aicc, want.aicc, 1e-9 * want.aicc);
      EXPECT_TRUE(got.converged);
      // The general model has no test against itself; against_general is read only for the seven
      // narrower models.
      if (m == 0) continue;
      const groups::LrTest& t = *got.against_general;
      EXPECT_EQ(t.df, want.df);
      // χ² = N ln(S_ω / S_Ω): S agrees to ~1e-10, so χ² to ~N·2e-10.
      EXPECT_NEAR(t.chi2, want.chi2, 1e-6 + 1e-8 * want.chi2);
      // The relative term checks ordinary p values, while the absolute 1e-9 dominates for tiny
      // ones such as 1.7e-16, which then need only be within 1e-9.
      EXPECT_NEAR(t.p_chi2, want.p_chi2, 1e-7 * want.p_chi2 + 1e-9);
      // Under a common variance the F statistic is expected to be present and is dereferenced
      // directly.
      EXPECT_NEAR(*t.f, want.f, 1e-6 + 1e-8 * want.f);
      EXPECT_NEAR(*t.p_f, want.p_f, 1e-7 * want.p_f + 1e-9);
    }
  }
}

// Reference values for one variance per group: each model is scored by its log-likelihood, not by
// a total S, and its test is χ² only.
struct PerGroupReference {
  const char* model;
  int k;
  struct {
    double loglik, aicc;
    int df;
    double chi2, p;
  } models[8];       // by shared set
  // Row m, column g holds S_g for model m; with k = 2 the third column is zero and never read,
  // because the test loops only to k.
  double ssq[8][3];  // S_g by model and group (the third with k = 3 only)
  // The test of one common variance against one per group, on the general model; its df in the
  // rows is k − 1 (1 and 2).
  struct {
    double chi2;
    int df;
    double p;
  } equal_variances;
};

// From groups_models_reference.py run as "gompertz --por-grupo" and
// "logistico --por-grupo": the same starts, each model's Σ N_g ln S_g
// minimised by BFGS then polished by least squares reweighted by each
// group's S_g / N_g until the estimates stop changing; χ² = 2 (ℓ_general − ℓ)
// and the equal-variance test written out in the script.
const PerGroupReference kPerGroupReferences[] = {
    {"gompertz",
     2,
     {
         {-895.51958009993064, 1807.505179617337, 0, 0, 1},
         {-897.80470604759171, 1809.970702417764, 1, 4.5702518953221443, 0.032531781584002301},
         {-895.77934628608, 1805.9199828947405, 1, 0.51953237229872684, 0.47104122683294281},
         {-905.29236123566864, 1822.8548189343599, 2, 19.545562271476001, 5.6981657752172548e-05},
         {-895.52363537132283, 1805.4085610652262, 1, 0.0081105427843795042, 0.92824068605713994},
         {-899.77292933519152, 1811.8159551334056, 2, 8.5066984705217692, 0.014216539548222945},
         {-896.75492283981896, 1805.7799421426605, 2, 2.4706854797766482, 0.2907350987741969},
         {-928.55468034991623, 1867.3016683921401, 3, 66.070200499971179, 2.9608147490437506e-14},
     },
     {
         {4194.8226701946096, 1236.9891691846915, 0},
         {4202.397879432735, 1283.4370372722224, 0},
         {4199.4483743407545, 1240.1910527004291, 0},
         {4348.8186357920476, 1376.5996710357458, 0},
         {4194.9050176794999, 1237.0337223281956, 0},
         {4225.487874811226, 1315.5654609347819, 0},
         {4216.6304157747827, 1252.415550853679, 0},
         {4837.748511994635, 1710.9820163692921, 0},
     },
     {13.882320527213324, 1, 0.00019462062038933079}},
    {"gompertz",
     3,
     {
         {-1040.9838630929223, 2106.80418731185, 0, 0, 1},
         {-1044.3783236285942, 2109.343313923855, 2, 6.7889210713437933, 0.03355865298606265},
         {-1042.787637421663, 2106.1619415099926, 2, 3.6075486574814022, 0.16467617178448388},
         {-1068.6348961335405, 2153.6517551318025, 4, 55.302066081236262, 2.8083369687819286e-11},
         {-1048.8579907109772, 2118.302648088621, 2, 15.748255236109799, 0.00038046072019981173},
         {-1063.4639503737239, 2143.3098636121695, 4, 44.960174561603253, 4.0524890327760375e-09},
         {-1056.014822860167, 2128.4116085850555, 4, 30.061919534489334, 4.7544100967825491e-06},
         {-1090.0718023353388, 2192.3652405545827, 6, 98.175878484832992, 6.0254330482276485e-19},
     },
     {
         {4194.8226701946078, 1236.9891691846908, 287.14631759943831},
         {4228.6253076233579, 1275.016698032749, 294.41477437509167},
         {4235.7344824624643, 1237.738777636943, 293.80357553058997},
         {4490.7931891821891, 1674.3425867504006, 317.72543685077608},
         {4308.0252799870268, 1354.1172747245921, 287.15692557409102},
         {4312.5712027548243, 1531.6196553502898, 357.79170016984392},
         {4316.5254741431318, 1368.6193933917452, 346.1082103297079},
         {5363.0782955377108, 1734.2066181908392, 330.38712333236543},
     },
     {53.994780809569306, 2, 1.8844400312999893e-12}},
    {"logistico",
     2,
     {
         {-895.86314128430035, 1808.1923019860765, 0, 0, 1},
         {-898.60237309669242, 1811.5660365159654, 1, 5.4784636247841263, 0.019252173040157021},
         {-896.13146103036877, 1806.6242123833181, 1, 0.53663949213682827, 0.46382877637251263},
         {-905.54738628054167, 1823.3648690241059, 2, 19.368489992482637, 6.2256662748577746e-05},
         {-895.91059601330403, 1806.1824823491886, 1, 0.094909458007350622, 0.75802618704803659},
         {-899.27213130553696, 1810.8143590740965, 2, 6.8179800424732093, 0.033074588144214032},
         {-897.09972611600369, 1806.46954869503, 2, 2.4731696634066793, 0.29037420326674851},
         {-929.02935569627493, 1868.2510190848575, 3, 66.332428823949158, 2.6019822952573114e-14},
     },
     {
         {4212.3763660753621, 1235.2027194908449, 0},
         {4220.841435043516, 1291.3644009902468, 0},
         {4217.3864645471076, 1238.3939938810204, 0},
         {4351.9646137064374, 1380.9843208134459, 0},
         {4213.3319531693669, 1235.7298175709384, 0},
         {4220.5901956929019, 1306.7668035631132, 0},
         {4234.1614821008825, 1250.6942704962948, 0},
         {4865.0842491588537, 1707.9812995699217, 0},
     },
     {14.116938692018948, 1, 0.00017178983482515374}},
    {"logistico",
     3,
     {
         {-1041.7256001440437, 2108.2876614140928, 0, 0, 1},
         {-1046.175737570441, 2112.9381418075486, 2, 8.9002748527946096, 0.011676962137286766},
         {-1044.4381560426327, 2109.462978751932, 2, 5.4251117971780332, 0.06636696252933412},
         {-1070.5034019582795, 2157.3887667812805, 4, 57.555603628471545, 9.4591498585211502e-12},
         {-1048.4098501892017, 2117.4063670450701, 2, 13.368500090316047, 0.0012504521849061362},
         {-1064.3086358554813, 2144.9992345756841, 4, 45.16607142287512, 3.6720781428880324e-09},
         {-1056.3379759427628, 2129.0579147502472, 4, 29.224751597438171, 7.0371177752762265e-06},
         {-1090.737044956762, 2193.6957257974291, 6, 98.022889625436619, 6.484587851530045e-19},
     },
     {
         {4212.3763660753611, 1235.2027194908451, 290.5288718704989},
         {4256.6789615771095, 1280.5160878191473, 302.11337208523867},
         {4271.9295768727543, 1238.2777091601638, 300.42546270489362},
         {4543.4385619248733, 1676.4811522956968, 323.4483416746894},
         {4293.0718368647085, 1342.3653361280469, 290.58397244086558},
         {4396.9576618141655, 1482.769415786843, 365.40284342092809},
         {4344.4161031491694, 1362.2319531891826, 345.42542233095651},
         {5415.1953015179988, 1715.2367212028075, 333.3716464548196},
     },
     {53.801659715070741, 2, 2.0754775222122714e-12}},
};

// Repeats the first test under one variance per group: each group's S, the log-likelihood, AICc,
// the parameter count, the χ² tests and the equal-variance test.
TEST(GroupsModels, GompertzAndLogisticWithOneVariancePerGroupMatchReferenceValues) {
  const std::vector<groups::GroupData> two = croaker_by_sex(), three = with_perch();
  for (const PerGroupReference& ref : kPerGroupReferences) {
    SCOPED_TRACE(std::string(ref.model) + " k = " + std::to_string(ref.k));
    // Same data and curves as the first test; only the variance model changes.
    const groups::GroupAnalysis a = analyse(ref.k == 2 ? two : three, ref.model, groups::Variance::PerGroup);
    ASSERT_EQ(a.models.size(), 8u);
    ASSERT_EQ(a.included.size(), static_cast<std::size_t>(ref.k));
    for (unsigned m = 0; m < 8; ++m) {
      SCOPED_TRACE(groups::model_name(*a.curve, m));
      const groups::SharedModel& got = a.models[m];
      const auto& want = ref.models[m];
      // Only Σ N_g ln S_g is stationary at the optimum: both fits reach it to
      // double precision (the program's a hair lower), but the flat valley
      // leaves each S_g, which moves with the estimates, agreeing to ~3e-8.
      for (int g = 0; g < ref.k; ++g) {
        // The looser 1e-7 relative tolerance on each S_g follows from the flat valley described
        // above; the log-likelihood itself is held to 1e-9.
        EXPECT_NEAR(got.ssq[static_cast<std::size_t>(g)], ref.ssq[m][g], 1e-7 * ref.ssq[m][g]) << "group " << g;
      }
      // fabs is needed because the log-likelihood is negative, and a negative tolerance would make
      // EXPECT_NEAR fail for any value.
      EXPECT_NEAR(got.loglik, want.loglik, 1e-9 * std::fabs(want.loglik));
      // Each group adds one variance parameter: the general model with three groups has 3·3 = 9
      // curve parameters plus 3, giving 12.
      EXPECT_EQ(got.n_parameters, got.curve_parameters + ref.k);
      ASSERT_TRUE(got.aicc.has_value());
      EXPECT_NEAR(*got.aicc, want.aicc, 1e-9 * want.aicc);
      EXPECT_TRUE(got.converged);
      if (m == 0) continue;
      const groups::LrTest& t = *got.against_general;
      EXPECT_EQ(t.df, want.df);
      EXPECT_NEAR(t.chi2, want.chi2, 1e-6 + 1e-8 * want.chi2);
      EXPECT_NEAR(t.p_chi2, want.p, 1e-7 * want.p + 1e-9);
      // Without a common variance there is no F test, so f must be empty.
      EXPECT_FALSE(t.f.has_value());
    }
    // With one variance per group the comparison also carries the test of equal variances across
    // the groups.
    EXPECT_EQ(a.equal_variances.df, ref.equal_variances.df);
    EXPECT_NEAR(a.equal_variances.chi2, ref.equal_variances.chi2, 1e-6 + 1e-8 * ref.equal_variances.chi2);
    EXPECT_NEAR(a.equal_variances.p_chi2, ref.equal_variances.p, 1e-7 * ref.equal_variances.p + 1e-9);
    // With two groups no pairwise tests are expected; with three the pair test below expects 9,
    // three parameters times three pairs.
    if (ref.k == 2) {
      EXPECT_TRUE(a.pairs.empty());
    }
  }
}

// Reference values for the pairwise tests of the three groups under one variance model.
struct PairReference {
  const char* model;
  groups::Variance variance;
  // Row i is parameter i / 3 and pair i % 3. Holm within rows 6–8 (ti, Gompertz, common variance):
  // the sorted p 0.00595, 0.01093, 0.9299 times 3, 2 and 1 give 0.01786, 0.02186 and 0.9299, as
  // stored.
  double pairs[9][3];  // χ², p, p (Holm); by parameter (L_inf, g, ti), then groups 0-1, 0-2, 1-2
};

// The three groups' pairwise tests, from the same runs of
// groups_models_reference.py (without and with --por-grupo): each pair fitted
// alone with the parameter shared, from the grid and the general model's
// curves; Holm's adjustment within each parameter's three pairs.
const PairReference kPairReferences[] = {
    {"gompertz",
     groups::Variance::Common,
     {
         {3.5344247285346539, 0.060107181604755498, 0.18032154481426649},
         {1.2277650627936176, 0.26784212081531367, 0.53568424163062733},
         {0.43101152319631286, 0.5114930262241264, 0.53568424163062733},
         {0.4789704036343656, 0.48888905193628651, 0.97777810387257302},
         {2.0508626222519291, 0.15211997880012701, 0.45635993640038103},
         {0.40649229739515946, 0.52375526740138945, 0.97777810387257302},
         {0.0077455856639974483, 0.92986951578836463, 0.92986951578836463},
         {7.5647458829281957, 0.0059521046158628127, 0.017856313847588439},
         {6.4763671079788585, 0.010931819502048565, 0.02186363900409713},
     }},
    {"logistico",
     groups::Variance::Common,
     {
         {4.2177947274017313, 0.040002118564615108, 0.12000635569384532},
         {1.7866951630810637, 0.1813293434504889, 0.3626586869009778},
         {0.35798432227616894, 0.5496278279332476, 0.5496278279332476},
         {0.4988594529789625, 0.48000169776142865, 0.74418718794144345},
         {3.1876713223230224, 0.074195634230230706, 0.22258690269069212},
         {0.7966608680617171, 0.37209359397072173, 0.74418718794144345},
         {0.090139727322831195, 0.76399959638778669, 0.76399959638778669},
         {5.3854251797461803, 0.020305639394627005, 0.04061127878925401},
         {7.1455199468142601, 0.0075151482821367872, 0.022545444846410363},
     }},
    {"gompertz",
     groups::Variance::PerGroup,
     {
         {4.5702518953224285, 0.032531781583996798, 0.097595344751990387},
         {3.1627103735942046, 0.075338006724109619, 0.15067601344821924},
         {0.9223082483692413, 0.33686963064176539, 0.33686963064176539},
         {0.51953237229892801, 0.47104122683285699, 0.73727791778449014},
         {3.5196537978312756, 0.060645114025183001, 0.18193534207554901},
         {0.80824725256936225, 0.36863895889224507, 0.73727791778449014},
         {0.0081105427842333988, 0.92824068605778454, 0.92824068605778454},
         {5.4341719640353254, 0.019746450571861956, 0.039492901143723912},
         {10.3153310124786, 0.0013192963083253628, 0.0039578889249760885},
     }},
    {"logistico",
     groups::Variance::PerGroup,
     {
         {5.4784636247843395, 0.019252173040154644, 0.057756519120463937},
         {4.598065179647234, 0.032008059756809995, 0.06401611951361999},
         {0.79697000935146478, 0.37200083371446935, 0.37200083371446935},
         {0.53663949213695783, 0.46382877637245878, 0.46382877637245878},
         {5.0669652995004721, 0.024386039637233094, 0.07315811891169928},
         {1.5322484003554027, 0.21577531335384467, 0.43155062670768934},
         {0.094909458007319591, 0.7580261870480749, 0.7580261870480749},
         {3.8808724646096846, 0.048839171522808283, 0.097678343045616567},
         {9.4940553917874677, 0.0020613868332981485, 0.0061841604998944455},
     }},
};

// Checks each of the nine pairwise tests, its χ², raw p and Holm p, under both variance models for
// both curves.
TEST(GroupsModels, PairwiseTestsOfThreeGroupsMatchReferenceValues) {
  const std::vector<groups::GroupData> three = with_perch();
  for (const PairReference& ref : kPairReferences) {
    // The trace labels the variance in Spanish, as the program's own texts do.
    SCOPED_TRACE(std::string(ref.model) + (ref.variance == groups::Variance::Common ? " común" : " por grupo"));
    const groups::GroupAnalysis a = analyse(three, ref.model, ref.variance);
    ASSERT_EQ(a.pairs.size(), 9u);
    for (int i = 0; i < 9; ++i) {
      const groups::PairTest& got = a.pairs[static_cast<std::size_t>(i)];
      const double* want = ref.pairs[i];
      // The label uses the pair indices the program returned, so a misordered pair shows in the
      // failure message.
      SCOPED_TRACE("pair " + std::to_string(got.a) + "-" + std::to_string(got.b) + " " + a.parameter_keys[i / 3]);
      EXPECT_EQ(got.parameter, i / 3);
      // Together with the next line, maps i % 3 to the pair: 0 → (0, 1), 1 → (0, 2), 2 → (1, 2).
      EXPECT_EQ(got.a, i % 3 == 2 ? 1 : 0);
      EXPECT_EQ(got.b, i % 3 == 0 ? 1 : 2);
      EXPECT_NEAR(got.chi2, want[0], 1e-6 + 1e-8 * want[0]);
      EXPECT_NEAR(got.p, want[1], 1e-7 * want[1] + 1e-9);
      // Holm's adjustment is checked against the reference separately from the raw p, so an error
      // in the ordering within a parameter's three pairs would fail here.
      EXPECT_NEAR(got.p_holm, want[2], 1e-7 * want[2] + 1e-9);
    }
  }
}

// A four-parameter curve must give 2^4 models whose nested pairs are consistent in S and in
// degrees of freedom.
TEST(GroupsModels, FourParametersGiveSixteenConsistentModels) {
  // Croaker and red drum, both in mm, each with its b determined.
  std::vector<groups::GroupData> data;
  // Each file is loaded into its own Workspace, and the group is named by the file's path.
  for (const char* file : {"real/croaker2.csv", "real/reddrum.csv"}) {
    Workspace s;
    load_data_file(s, test_data(file));
    data.push_back(groups::group_from(s, file, false));
  }
  // The Richards curve has four parameters, hence the sixteen models.
  const groups::GroupAnalysis a = analyse(data, "richards");
  ASSERT_EQ(a.models.size(), 16u);
  // 0b1010 sets bits 1 and 3; the name says k and b are shared, so for this curve bit 1 is k and
  // bit 3 is b.
  EXPECT_EQ(groups::model_name(*a.curve, 0b1010), "k y b comunes");
  // 3^4 − 2^4 nested pairs; a narrower model never fits better than a wider one.
  EXPECT_EQ(a.nested.size(), 65u);
  for (const groups::NestedTest& t : a.nested) {
    // The factor 1 − 1e-12 lets two fits that reach the same optimum pass despite rounding.
    EXPECT_GE(a.models[t.narrower].total, a.models[t.wider].total * (1.0 - 1e-12));
    // The test's degrees of freedom equal the curve parameters the narrower model saves.
    EXPECT_EQ(t.test.df, a.models[t.wider].curve_parameters - a.models[t.narrower].curve_parameters);
  }
  // Model 15 shares all four parameters (4); model 0 shares none, 4 per group × 2 groups = 8.
  EXPECT_EQ(a.models[15].curve_parameters, 4);
  EXPECT_EQ(a.models[0].curve_parameters, 8);
  // φ′ belongs to von Bertalanffy curves only.
  for (const groups::Stratum& s : a.strata) EXPECT_FALSE(s.phi_prime.has_value());
}

// "vb" must map to the comparison's own von Bertalanffy curve, and unknown or unbuildable models
// must be refused with a message that gives the reason.
TEST(GroupsModels, VonBertalanffyIsTheComparisonsOwnAndModelsThatCannotBeBuiltSayWhy) {
  const std::vector<groups::GroupData> data = croaker_by_sex();
  // Pointer equality: the curve returned is the very object von_bertalanffy() gives.
  EXPECT_EQ(groups::group_curve("vb", {}, data).get(), &groups::von_bertalanffy());
  const struct {
    const char* model;
    const char* message;
  } refused[] = {{"bertalanffy", "Modelo desconocido"},
                 {"vb-l0-fija", "El modelo vb-l0-fija necesita la talla a la edad 0"},
                 {"estacional", "El modelo estacional necesita edades fraccionarias"}};
  // Each refused name must throw Failure; reaching ADD_FAILURE means it was built when it should
  // not have been.
  for (const auto& r : refused) {
    try {
      groups::group_curve(r.model, {}, data);
      ADD_FAILURE() << r.model;
    } catch (const Failure& f) {
      // rfind(message, 0) == 0 checks only that the text starts with the expected message, leaving
      // room for further detail after it.
      EXPECT_EQ(std::string(f.what()).rfind(r.message, 0), 0u) << f.what();
    }
  }
  // With L0 given, the two-parameter curve gives four models.
  models::CurveSettings settings;
  // Giving the length at age 0 is what lets vb-l0-fija be built, the case refused above.
  settings.l0 = 5.0;
  groups::GroupsOptions o;
  o.model = groups::group_curve("vb-l0-fija", settings, data);
  o.profiles = false;
  const groups::GroupAnalysis a = groups::analyse_groups(data, o);
  // Two curve parameters, each shared or not, give 2^2 = 4 models.
  EXPECT_EQ(a.models.size(), 4u);
  EXPECT_EQ(a.parameter_keys, (std::vector<std::string>{"linf", "k"}));
  // φ′ is reported for this von Bertalanffy variant, unlike the Richards strata above.
  EXPECT_TRUE(a.strata[0].phi_prime.has_value());
}

// The fits run side by side (starts, the models of one level, profile ends,
// pairs): every number of the comparison and of the strata in full precision
// the same on one thread and on four, with three groups (the pairwise tests)
// for von Bertalanffy's own curve and an adapted one (its other basins).
TEST(GroupsModels, SameResultsOnAnyNumberOfThreads) {
  // Three groups are used so that the pairwise tests also run in parallel.
  const std::vector<groups::GroupData> data = with_perch();
  for (const char* model : {"vb", "gompertz"}) {
    // Both variance models are run, since their fits follow different paths (S against Σ N_g ln
    // S_g).
    for (const groups::Variance variance : {groups::Variance::Common, groups::Variance::PerGroup}) {
      groups::GroupsOptions o;
      o.model = groups::group_curve(model, {}, data);
      o.variance = variance;
      // The options are identical for both runs except the thread count, so any difference in
      // output comes from the parallel runs.
      o.threads = 1;
      const groups::GroupAnalysis one = groups::analyse_groups(data, o);
      // The strata are analysed separately too, apart from the strata the comparison carries.
      const std::vector<groups::Stratum> one_strata = groups::analyse_strata(data, o);
      o.threads = 4;
      const groups::GroupAnalysis four = groups::analyse_groups(data, o);
      const std::vector<groups::Stratum> four_strata = groups::analyse_strata(data, o);
      // Guards that the pairwise part was actually run before the outputs are compared.
      ASSERT_EQ(one.pairs.size(), 9u) << model;
      // The rendered texts are compared as strings, so any differing digit in any number fails the
      // test.
      EXPECT_EQ(groups::comparison_text(one, ',', 0), groups::comparison_text(four, ',', 0)) << model;
      // The separate strata analysis is compared through the same table text.
      EXPECT_EQ(groups::delimited_text(groups::strata_table(one_strata, *o.model, 0), ','),
                groups::delimited_text(groups::strata_table(four_strata, *o.model, 0), ','))
          << model;
      // The comparison's own strata (refitted where the joint fit did better).
      EXPECT_EQ(groups::delimited_text(groups::strata_table(one.strata, *o.model, 0), ','),
                groups::delimited_text(groups::strata_table(four.strata, *o.model, 0), ','))
          << model;
    }
  }
}

}  // namespace
}  // namespace nalvi
