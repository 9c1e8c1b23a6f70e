// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of two groups against reference values computed outside the
// program, the decisions on fixtures whose answer is known, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/groups/group_comparison.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

using groups::GroupAnalysis;

// Builds one group from each workspace under the given names and compares the pair with default
// options except the confidence level. The names reach the output only where a refusal or the
// reading quotes a group, as Refusals checks with «hembras».
GroupAnalysis compare_states(const Workspace& a, const Workspace& b, bool weighted, double level = 0.95,
                             const std::array<std::string, 2>& names = {"A", "B"}) {
  groups::GroupsOptions o;
  o.level = level;
  return groups::analyse_groups({groups::group_from(a, names[0], weighted), groups::group_from(b, names[1], weighted)},
                                o);
}

// Each fixture is loaded into its own fresh workspace, so the two groups share no state; the
// weighting flag and the level pass straight through.
GroupAnalysis compare_files(const std::string& a, const std::string& b, bool weighted, double level = 0.95) {
  Workspace sa, sb;
  load_data_file(sa, test_data(a));
  load_data_file(sb, test_data(b));
  return compare_states(sa, sb, weighted, level);
}

// The two-group hypotheses as shared sets: L_inf, K, t0 alone, then all three.
constexpr unsigned kMask[4] = {1u, 2u, 4u, 7u};

// Relative agreement; the optimum is found to ~1e-12 in S, which leaves the
// estimates good to ~1e-6 relative and S, χ², F far better.
void expect_near_rel(double got, double want, double rel, const std::string& what) {
  // The allowed error scales with the reference, so a reference of exactly zero demands exact
  // equality; rel 1e-6 on an estimate of 52.47 allows about 5.2e-5.
  EXPECT_NEAR(got, want, rel * std::fabs(want)) << what;
}

// One fixture pair's results computed outside the program: the general model's S and its six
// estimates and standard errors in the order (L_A, K_A, t0_A, L_B, K_B, t0_B), then one Test per
// entry of kMask, in kMask's order.
struct Reference {
  const char* a;
  const char* b;
  bool weighted;
  double general_ssq;
  double general[6];
  double general_se[6];
  struct Test {
    double ssq, chi2, p_chi2, f, p_f;
    // Only as many entries as the model has free parameters are filled; the rest are zero and
    // never read, because the loop over kFree stops at -1.
    double est[6];  // the model's own free parameters, in the order of the layout below
    double se[6];
  } tests[4];
};

// From tests/core/groups/group_reference.py (SciPy 1.10 least_squares, method
// "lm", xtol = ftol = gtol = 1e-15, the lowest of 14 starts; p-values from
// scipy.stats.chi2.sf and scipy.stats.f.sf; SE from s² (JᵀJ)⁻¹ at the
// optimum with s² = S / (N − p)). Free parameters: general (L_A, K_A, t0_A,
// L_B, K_B, t0_B); common L_inf (L, K_A, t0_A, K_B, t0_B); common K (L_A, K,
// t0_A, L_B, t0_B); common t0 (L_A, K_A, t0, L_B, K_B); one curve (L, K, t0).
const Reference kReferences[] = {
    {"grp_igual_a.csv",
     "grp_igual_b.csv",
     false,
     49.729874074473742,
     {52.467774203752761, 0.26883803000234663, -0.51439694366247202, 48.558651901846396, 0.34304555390339564,
      -0.42036714069894432},
     {2.347616402938431, 0.039896833410162674, 0.21932537635232294, 1.5546362276923262, 0.046397513779029405,
      0.20488186936356675},
     {{53.676306998156235,
       2.4437073008346557,
       0.11799705717172511,
       2.0632920940455985,
       0.16280835571272706,
       {50.377189601157731, 0.30711580170133451, -0.36115420990138836, 0.29811704471200906, -0.59865620917537155},
       {1.3786377847137372, 0.032237778136824449, 0.16990914772294169, 0.032750989247365428, 0.19863824921799772}},
      {52.533226318403088,
       1.7548803561036137,
       0.18526437807751647,
       1.4656614298481776,
       0.23692223284703637,
       {50.792722703409169, 0.30228616306253536, -0.36232167134431348, 49.996209351593563, -0.60037095583645061},
       {1.4883434410026852, 0.030504707800762504, 0.15581499830126413, 1.3867816750152142, 0.17635677174657896}},
      {49.916024277237085,
       0.11955963098235266,
       0.72951259680584701,
       0.09732389960607693,
       0.75755310616050897,
       {52.073911268522366, 0.27683996691841906, -0.4667193007838869, 48.819749465344223, 0.33374490764790443},
       {1.8436059439557437, 0.030447810427393619, 0.14739331679172865, 1.3572819283115156, 0.034755874883713643}},
      {59.354811577134804,
       5.6616751505376177,
       0.12928215621079864,
       1.6773846018218632,
       0.1962973675336846,
       {50.326354496735661, 0.30390585375628226, -0.47099106107302757},
       {1.3893326696141064, 0.031359938151864553, 0.1553706756855201}}}},
    {"grp_linf_a.csv",
     "grp_linf_b.csv",
     false,
     40.942690692427377,
     {60.766718065241179, 0.29171370331848268, -0.52814813080037504, 44.332316027970649, 0.31833900482953642,
      -0.41862342994728652},
     {0.98607079002917164, 0.020561827479962998, 0.1276282921859668, 0.86311730076708781, 0.028830801255655705,
      0.15852376973261445},
     {{118.6621964077563,
       42.564298794216,
       6.8396440149308186e-11,
       64.540535798491732,
       2.3037567275224514e-09,
       {59.501697804812082, 0.31715745393505673, -0.41740277490456806, 0.119292665972764, -2.2575643654308384},
       {1.4340920178243215, 0.03549606395536508, 0.1967839863695261, 0.0092381074974472177, 0.35446361662714582}},
      {41.67227067450461,
       0.70650539522777112,
       0.40060638276105276,
       0.60586441611698727,
       0.44173273363881205,
       {60.36812552762381, 0.30108723167369428, -0.47769708877873079, 44.822310477637913, -0.50705108427636281},
       {0.78647929752476109, 0.016648746322663544, 0.10400157474079053, 0.63589084082997727, 0.11716877522395353}},
      {41.300510487874227,
       0.34806237896027226,
       0.55521202497890509,
       0.29714395510999192,
       0.5892367222813657,
       {60.552825949583486, 0.29753264918739536, -0.48785749838915715, 44.582426122206584, 0.30763732271632488},
       {0.86148480898920943, 0.01732551530099757, 0.098516735438566053, 0.74900411942353184, 0.019807684031660649}},
      {1526.9876594688892,
       144.75515690941518,
       3.5648713407042543e-31,
       411.35164041823901,
       8.9804993897131047e-27,
       {52.526745158766232, 0.30302226866622162, -0.47997613865424826},
       {3.848719252547955, 0.099372218184016148, 0.58551362879550506}}}},
    {"grp_pond_a.csv",
     "grp_pond_b.csv",
     true,
     12.561334016800343,
     {55.727714017183558, 0.29583106264830472, -0.59724832403604566, 48.305971785142027, 0.32174917457124963,
      -0.28868044581004543},
     {0.48876498287226772, 0.0085663785623812539, 0.045546190563514152, 0.40733421426954208, 0.0092927336999908145,
      0.044507996531386103},
     {{31.040856151608953,
       79.611920098465518,
       4.5566809146651484e-19,
       120.63374901325112,
       8.7915974912609226e-18,
       {53.307673335580624, 0.34174331164631006, -0.41880663608715396, 0.23776874474504855, -0.689888912745938},
       {0.52311696106315575, 0.012342237074566147, 0.057790679741440504, 0.0073473030319545626, 0.066823107576250484}},
      {13.189333050591298,
       4.2930829695669575,
       0.038267714894473226,
       4.0995582715963383,
       0.046148815004503713,
       {55.086400584877424, 0.30804875682100541, -0.53928021775885715, 48.895252880362442, -0.34961381088673643},
       {0.35303629636768608, 0.0064129515025044791, 0.034603440717971432, 0.3215781625879453, 0.035846290074752069}},
      {16.010989287279333,
       21.353371600523662,
       3.8194844364628445e-06,
       22.519242924433517,
       8.6934507114977287e-06,
       {54.637576768361534, 0.31992267880805947, -0.46574302888341573, 49.530642475748337, 0.2906880203042515},
       {0.42312090646442785, 0.0079380754783249571, 0.035949331094990454, 0.4341258299422347, 0.0073119803106821545}},
      {617.87610133481633,
       342.81848366942341,
       5.3535965378487201e-74,
       1317.1586938587668,
       3.104155032076061e-69,
       {51.522747287143147, 0.30965905631805413, -0.50788725138214352},
       {2.1511435215218251, 0.04449820641413374, 0.22990916886574522}}}},
};

// Where each free parameter of a model sits in (A's L, K, t0, B's L, K, t0);
// -1 ends the list.
const int kFree[4][6] = {
    {0, 1, 2, 4, 5, -1},  // common L_inf
    {0, 1, 2, 3, 5, -1},  // common K
    {0, 1, 2, 3, 4, -1},  // common t0
    {0, 1, 2, -1, -1, -1},
};

// Turns a flat index 0..5 into group and parameter: i / 3 picks the group and i % 3 the parameter,
// so 4 gives group 1, parameter 1 (K of B). The se flag chooses standard errors over estimates.
double entry(const groups::SharedModel& m, int i, bool se) {
  const auto g = static_cast<std::size_t>(i / 3);
  return (se ? m.se : m.params)[g][static_cast<std::size_t>(i % 3)];
}

TEST(GroupComparison, MatchesReferenceValues) {
  for (const Reference& ref : kReferences) {
    SCOPED_TRACE(ref.a);
    const GroupAnalysis c = compare_files(ref.a, ref.b, ref.weighted);
    // models is indexed by the mask of shared parameters, so models[0], with nothing shared, is
    // the general fit and models[kMask[h]] is hypothesis h.
    const groups::SharedModel& general = c.models[0];
    expect_near_rel(general.total, ref.general_ssq, 1e-9, "S general");
    for (int i = 0; i < 6; ++i) {
      expect_near_rel(entry(general, i, false), ref.general[i], 1e-6, "general estimate " + std::to_string(i));
      expect_near_rel(entry(general, i, true), ref.general_se[i], 1e-5, "general SE " + std::to_string(i));
    }
    for (int h = 0; h < 4; ++h) {
      const groups::SharedModel& m = c.models[kMask[h]];
      SCOPED_TRACE(groups::model_name(groups::von_bertalanffy(), kMask[h]));
      // against_general and the F fields are dereferenced unchecked, so every model other than the
      // general one must carry its test against it.
      const groups::LrTest& t = *m.against_general;
      const Reference::Test& r = ref.tests[h];
      // Sharing one parameter between two groups removes one free parameter, and sharing all three
      // removes three: the general model has 6 and one curve has 3, hence df 3 for h = 3.
      EXPECT_EQ(t.df, h == 3 ? 3 : 1);
      expect_near_rel(m.total, r.ssq, 1e-9, "S");
      expect_near_rel(t.chi2, r.chi2, 1e-6, "chi2");
      expect_near_rel(*t.f, r.f, 1e-6, "F");
      expect_near_rel(t.p_chi2, r.p_chi2, 1e-5, "p chi2");
      expect_near_rel(*t.p_f, r.p_f, 1e-5, "p F");
      // Follows kFree up to the first -1: for common L_inf (h = 0), k = 3 reads flat index 4, K of
      // B, against the reference's fourth estimate.
      for (int k = 0; k < 6 && kFree[h][k] >= 0; ++k) {
        expect_near_rel(entry(m, kFree[h][k], false), r.est[k], 1e-6, "estimate " + std::to_string(k));
        expect_near_rel(entry(m, kFree[h][k], true), r.se[k], 1e-5, "SE " + std::to_string(k));
      }
      // A shared parameter is the same number in both groups.
      for (int j = 0; j < 3; ++j) {
        // Bit j of the mask marks parameter j as shared (0 L_inf, 1 K, 2 t0); a shared value must
        // come out identical in both groups, not merely close.
        if (kMask[h] & (1u << j)) {
          EXPECT_EQ(m.params[0][static_cast<std::size_t>(j)], m.params[1][static_cast<std::size_t>(j)]);
        }
      }
    }
  }
}

TEST(GroupComparison, SameCurveIsNotRejectedAndDifferentLinfIs) {
  const GroupAnalysis same = compare_files("grp_igual_a.csv", "grp_igual_b.csv", false);
  // Covers all seven non-empty shared sets, including pairs such as L_inf with K that kMask does
  // not cover.
  for (unsigned m = 1; m < 8; ++m) {
    const groups::LrTest& t = *same.models[m].against_general;
    EXPECT_GT(*t.p_f, 0.05);
    EXPECT_GT(t.p_chi2, 0.05);
    // Sharing costs little: within 20 % of the general fit's S.
    EXPECT_LT(same.models[m].total, 1.2 * same.models[0].total);
    // Every shared model is the general one with constraints added, so at the optimum its S cannot
    // fall below the general S; this bounds the 20 % check from below.
    EXPECT_GE(same.models[m].total, same.models[0].total);
  }
  EXPECT_NE(same.reading.find("una sola curva describe ambos grupos"), std::string::npos) << same.reading;

  const GroupAnalysis linf = compare_files("grp_linf_a.csv", "grp_linf_b.csv", false);
  // Masks 1 and 7 include a common L_inf and must be rejected; masks 2 (K) and 4 (t0) leave L_inf
  // free and must not be, as the reading below states.
  EXPECT_LT(*linf.models[1].against_general->p_f, 0.001);
  EXPECT_LT(*linf.models[7].against_general->p_f, 0.001);
  EXPECT_GT(*linf.models[2].against_general->p_f, 0.05);
  EXPECT_GT(*linf.models[4].against_general->p_f, 0.05);
  // Only the reading's head, up to " Entre las edades", is compared, so text after that phrase may
  // change freely. Without the phrase, find gives npos, substr keeps the whole reading and the
  // comparison fails.
  EXPECT_EQ(linf.reading.substr(0, linf.reading.find(" Entre las edades")),
            "Al nivel de confianza 0.95 (prueba F, una varianza para todos los grupos): el grupo «A» alcanza una "
            "L_inf mayor que «B» (60.8 frente a 44.3; p < 0.001); K no difiere (p = 0.442); t0 no difiere "
            "(p = 0.589); las curvas difieren (p < 0.001).");
}

TEST(GroupComparison, WeightedCountsEveryFish) {
  const GroupAnalysis c = compare_files("grp_pond_a.csv", "grp_pond_b.csv", true);
  // Under weighting, n is expected as the number of fish: 45 and 43 for these fixtures.
  EXPECT_EQ(c.n[0], 45.0);
  EXPECT_EQ(c.n[1], 43.0);
  // At level 0.99 the common-K test (p ≈ 0.046) is no longer a difference.
  const GroupAnalysis strict = compare_files("grp_pond_a.csv", "grp_pond_b.csv", true, 0.99);
  EXPECT_NE(strict.reading.find("K no difiere (p = 0.0461)"), std::string::npos) << strict.reading;
  EXPECT_NE(c.reading.find("crece con una K mayor"), std::string::npos) << c.reading;
  // One row per age with its count: the p-values assume every fish had the
  // mean length, which the reading must say for both groups.
  EXPECT_TRUE(c.means_per_age[0] && c.means_per_age[1]);
  // Only group B's warning is searched for, although both groups are expected to be flagged as
  // means per age.
  EXPECT_NE(c.reading.find("Aviso: el grupo «B» parece de tallas medias por edad"), std::string::npos) << c.reading;
  const GroupAnalysis unweighted = compare_files("grp_linf_a.csv", "grp_linf_b.csv", false);
  // Without weighting, no warning of any kind appears for the linf fixtures.
  EXPECT_EQ(unweighted.reading.find("Aviso"), std::string::npos);
}

TEST(GroupComparison, Refusals) {
  const std::array<std::string, 2> names{"machos", "hembras"};
  // good has five distinct ages; two_ages has two, below the three the refusal requires.
  const Workspace good = testing::make_state({1, 2, 3, 4, 5}, {10, 18, 24, 28, 30});
  const Workspace two_ages = testing::make_state({1, 1, 2, 2}, {10, 11, 18, 19});
  // The inner catch checks the exact message, which names the second group by the name passed in.
  // It then rethrows, so that EXPECT_THROW still confirms the type is Failure.
  EXPECT_THROW(
      {
        try {
          compare_states(good, two_ages, false, 0.95, names);
        } catch (const Failure& f) {
          EXPECT_STREQ(f.what(), "El grupo «hembras» tiene menos de 3 edades distintas: no se puede ajustar su curva.");
          throw;
        }
      },
      Failure);
  const Workspace with_freq = testing::make_state({1, 2, 3, 4}, {10, 18, 24, 28}, {2, 3, 4, 1});
  try {
    // A weighted comparison where only the first group has frequencies; the refusal must name the
    // second, «hembras».
    compare_states(with_freq, good, true, 0.95, names);
    ADD_FAILURE() << "weighted without frequencies";
  } catch (const Failure& f) {
    EXPECT_NE(std::string(f.what()).find("«hembras» no tiene frecuencias"), std::string::npos);
  }
  // 3 + 3 observations leave no degrees of freedom for the error.
  const Workspace three = testing::make_state({1, 2, 3}, {10, 18, 24});
  // Each group has as many ages as curve parameters: 6 observations against the general model's 6
  // parameters leave 6 − 6 = 0 degrees of freedom.
  EXPECT_THROW(compare_states(three, three, false), Failure);
}

TEST(GroupComparison, ReadsTheLevelAsTyped) {
  const struct {
    const char* text;
    // 0 can mark a refusal because 0 itself is a refused level. Accepted levels are compared
    // exactly, so " 0,99 ", with spaces and a comma, must read to the same double as 0.99.
    double value;  // 0: refused
  } cases[] = {{"0.95", 0.95}, {" 0,99 ", 0.99}, {"9.5e-1", 0.95}, {"95", 0},  {"1", 0},
               {"0", 0},       {"", 0},          {"0.9x", 0},      {"nan", 0}, {"-0.5", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value == 0) {
      // Refused here are 1, 0 and -0.5, 95 as a percentage, and text that does not read whole as a
      // number, such as "0.9x", "nan" or the empty string.
      EXPECT_THROW(groups::read_level(c.text), Failure);
    } else {
      EXPECT_EQ(groups::read_level(c.text), c.value);
    }
  }
}

TEST(GroupComparison, DelimitedTextQuotesWhatNeedsIt) {
  const std::vector<std::vector<std::string>> rows{{"a", "b;c", "d\"e"}, {"1,5", "x\ny", ""}};
  // The separator decides the quoting: with ';', "1,5" stays bare and "b;c" is quoted, and with
  // ',' the reverse. A quote is always doubled inside quotes, a line break always forces quoting,
  // and an empty field leaves nothing after its separator.
  EXPECT_EQ(groups::delimited_text(rows, ';'), "a;\"b;c\";\"d\"\"e\"\r\n1,5;\"x\ny\";\r\n");
  EXPECT_EQ(groups::delimited_text(rows, ','), "a,b;c,\"d\"\"e\"\r\n\"1,5\",\"x\ny\",\r\n");
}

TEST(GroupComparison, TableHasOneRowPerModelAndGroup) {
  const GroupAnalysis c = compare_files("grp_linf_a.csv", "grp_linf_b.csv", false);
  // The second argument sets significant digits: 60.766718… prints as "60.7667" with 6.
  const auto rows = groups::model_table(c, 6);
  // One header row plus one row per group for each of the 8 models: 1 + 8 × 2 = 17.
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0][0], "Modelo");
  EXPECT_EQ(rows[1][0], "General");
  EXPECT_EQ(rows[1][1], "A");
  EXPECT_EQ(rows[2][1], "B");
  EXPECT_EQ(rows[1][2], "60.7667");  // L_inf of A to 6 digits
  EXPECT_EQ(rows[3][0], "L_inf común");
  // Column 9 holds the degrees of freedom: a common L_inf shares one parameter, hence "1".
  EXPECT_EQ(rows[3][9], "1");
  EXPECT_EQ(rows[4][9], "");  // statistics only on a model's first row
  // Models follow mask order, two rows each: rows 1–2 are mask 0, 3–4 mask 1, 7–8 mask 3 (L_inf
  // and K) and 15–16 mask 7.
  EXPECT_EQ(rows[7][0], "L_inf y K comunes");
  // Full precision reads back to the very numbers.
  const auto full = groups::model_table(c, 0);
  EXPECT_EQ(full[15][0], "Curva común");
  EXPECT_EQ(std::stod(full[15][10]), c.models[7].against_general->chi2);
}

}  // namespace
}  // namespace nalvi
