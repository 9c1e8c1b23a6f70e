// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/failure.h"
#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/powell_wetherall.h"

namespace nalvi::lfq {
namespace {

// Reference values from tests/core/lfq/reference_values.py: an independent
// numpy port of TropFishR's lfqRestructure and lfqFitCurves, run once; the
// arrays are the restructured values, class by class within each date.
constexpr double kA_ma3[] = {0.0,
                             -0.17435326123305916,
                             0.1584787652577424,
                             0.6156562090184605,
                             -0.0931535336421224,
                             -0.17435326123305916,
                             0.0,
                             0.10849389690305666,
                             0.6733582164834055,
                             -0.0465767668210612,
                             0.0,
                             0.0,
                             0.0,
                             0.0,
                             -0.306000759244836,
                             0.14604767042231592,
                             0.7906994850348685,
                             0.08999099089078944,
                             -0.5956992317746407,
                             0.0,
                             0.13953553036959587,
                             0.7906994850348685,
                             0.023256848591353352,
                             0.0,
                             0.0,
                             0.4706809863763265,
                             0.0,
                             -0.07989558020922709,
                             -0.0489184179242352,
                             0.23545311950227377,
                             0.12802241345859788,
                             -0.3070614369658335,
                             -0.40171387728108615,
                             0.1530895782021222,
                             0.441361972752653,
                             0.0};
constexpr double kA_ma5[] = {0.0,
                             -0.38390262056403845,
                             0.17399282517473136,
                             0.973521475021436,
                             -0.062143406790661326,
                             -0.5422285828969701,
                             0.0,
                             0.09910473348865012,
                             0.6183288358454804,
                             -0.017792751715794423,
                             0.0,
                             0.0,
                             0.0,
                             0.0,
                             -0.5392220452760234,
                             0.10536698483060036,
                             1.2013344902930925,
                             0.04678308307280021,
                             -0.7280158510333743,
                             0.0,
                             0.13722840508484246,
                             0.6470111291527165,
                             0.009782724067873949,
                             0.0,
                             0.0,
                             0.025985672290259998,
                             0.0,
                             -0.30930360483527375,
                             0.045496622468035985,
                             0.7569241866502983,
                             0.4027056006320928,
                             -0.5670001694565979,
                             -0.6809813422698758,
                             0.5257499515647326,
                             0.6368332972443105,
                             0.0};
constexpr double kA_ma5_sqrt_published[] = {0.0,
                                            -0.38390262056403845,
                                            0.157382431995951,
                                            0.9106459545492548,
                                            -0.062143406790661326,
                                            -0.5422285828969701,
                                            0.0,
                                            0.08091867604723633,
                                            0.5453147760357405,
                                            -0.017792751715794423,
                                            0.0,
                                            0.0,
                                            0.0,
                                            0.0,
                                            -0.5392220452760234,
                                            0.09424309626616463,
                                            1.1284572593098967,
                                            0.04125880112516827,
                                            -0.7280158510333743,
                                            0.0,
                                            0.11597917042706302,
                                            0.5852435865228378,
                                            0.007987560753578456,
                                            0.0,
                                            0.0,
                                            0.01500283489185501,
                                            0.0,
                                            -0.30930360483527375,
                                            0.04012424951460564,
                                            0.7007756260048364,
                                            0.36426092134673455,
                                            -0.5670001694565979,
                                            -0.6809813422698758,
                                            0.4553128140934966,
                                            0.5696010171894431,
                                            0.0};
constexpr double kB_ma5[] = {
    -0.8925489246277609,   0.07785542777767496,  1.4690186459591565,  -0.21345076030790675, -0.8688938361754003,
    -0.08938474951870261,  1.0575155382992971,   -0.1232209342793946, -0.4168904071269637,  0.0,
    -0.8272843444217535,   -0.5381845711807416,  0.3342962163559571,  1.1754829614499305,   -0.17388314107058486,
    -0.9057058371630838,   -0.08605601302962482, 1.1444046334292168,  -0.12306990436931622, 0.0,
    0.10363795868636189,   -0.5712435992254299,  -0.4587131877534384, 0.269469595284376,    0.9572415323521917,
    -0.20150081867460126,  -0.6577791436096663,  0.08811679595803645, 0.4707708669821701,   0.0,
    -0.033441950771160966, -0.3607880472839744,  -0.2873450128099458, -0.21487796550500715, 0.4498222179780569,
    0.77603221702312,      -0.17695237714090883, -0.4668724304131269, 0.026231768006850342, 0.28819158091609687};
constexpr double kB_ma5_sqrt[] = {
    -0.8925489246277609,   0.07161657735624127,  1.4135638511484974,  -0.21345076030790675, -0.8688938361754003,
    -0.08938474951870261,  0.9653751920645726,   -0.1232209342793946, -0.4168904071269637,  0.0,
    -0.8272843444217535,   -0.5381845711807416,  0.3094981563802586,  1.1207790280381273,   -0.17388314107058486,
    -0.9057058371630838,   -0.08605601302962482, 1.0351529392987975,  -0.12306990436931622, 0.0,
    0.08027761760544237,   -0.5712435992254299,  -0.4587131877534384, 0.2520657254266924,   0.9164889917442041,
    -0.20150081867460126,  -0.6577791436096663,  0.07631138379974951, 0.4151808795096968,   0.0,
    -0.033441950771160966, -0.3607880472839744,  -0.2873450128099458, -0.21487796550500715, 0.4225343993514874,
    0.7362088030389455,    -0.17695237714090883, -0.4668724304131269, 0.021418148889282618, 0.24356634078817682};
constexpr double kB_ma7[] = {
    -0.6267326831342661,  0.1037014989515892,   0.9354768626282031,   -0.10617853250640348, -0.6180515193123944,
    -0.2888258651298306,  0.8914518660512796,   0.014474907565947936, -0.3053165351141249,  0.0,
    -0.7019822036980091,  -0.3713240236147293,  0.30614131860106075,  1.4287591009134522,   -0.13376377772965448,
    -0.6652544973369405,  -0.3010255835058806,  0.47987867174784093,  -0.04142900537714063, 0.0,
    -0.16705142201199522, -0.713472911762286,   -0.39555495408938957, 0.6100246383953389,   1.405610583831912,
    -0.09088357798619717, -0.6805701123794728,  -0.16705142201199522, 0.1989491780140849,   0.0,
    -0.3013333663532559,  -0.5772665760907663,  -0.42090442390617705, -0.16066153393805466, 0.9466372491374253,
    1.2085484426577335,   -0.13351433820880518, -0.5732989090226452,  -0.09752399093088528, 0.1093174466554308};
constexpr double kC_ma3[] = {0.5722994757428796,  -0.37683358889522794, -0.4185956885102649,  -0.12947346040616353,
                             0.39796079800553197, -0.23066624024259905, -0.18841679444761397, 0.3737254987534574,
                             -0.801479852286304,  0.2231182795698925,   0.6308243727598568,   -0.4518409905506681,
                             -0.5217687628977952, 0.16487455197132617,  0.7562724014336919,   0.0};

// NALVI_TEST_DATA is a macro giving the fixture directory.
std::string data_path(const char* name) { return std::string(NALVI_TEST_DATA) + "/" + name; }

// Keeps only the data, dropping the layout and omission report that the read also returns.
LengthFrequency load(const char* name) { return load_length_frequency(data_path(name)).data; }

// The expected arrays are flat, one date after another. Cell i is sample i / classes and class i %
// classes; with fixture A's 12 classes, cell 13 is sample 1, class 1. The size check runs first so
// the flat index cannot run past the scores.
void expect_values(const Restructured& r, const double* expected, std::size_t n, const char* what) {
  ASSERT_EQ(r.scores.size() * r.classes, n) << what;
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(r.scores[i / r.classes][i % r.classes], expected[i], 1e-12) << what << " cell " << i;
  }
}

// A wide file has one row per length class and one column per date. Empty cells count as 0, as the
// first count of sample 0 shows.
TEST(LengthFrequencyRead, WideLayoutWithMissingCountsAsZero) {
  const ReadResult rr = load_length_frequency(data_path("lfq_ancho.csv"));
  EXPECT_EQ(rr.layout, Layout::Wide);
  const LengthFrequency& d = rr.data;
  ASSERT_EQ(d.samples(), 3u);
  ASSERT_EQ(d.classes(), 12u);
  EXPECT_EQ(iso_text(d.dates[1]), "2021-03-15");
  // Times are decimal years: March 15 is day 73 counting from 0 (31 + 28 + 14), so its time is
  // 2021 + 73/365.
  EXPECT_DOUBLE_EQ(d.times[1], 2021.0 + 73.0 / 365.0);
  EXPECT_DOUBLE_EQ(d.midpoints.front(), 10.0);
  EXPECT_DOUBLE_EQ(d.width(), 2.0);
  EXPECT_EQ(d.counts[0][0], 0.0);
  EXPECT_EQ(d.counts[0][3], 14.0);
  EXPECT_EQ(d.counts[2][11], 2.0);
  EXPECT_EQ(d.total(0), 49.0);
}

TEST(LengthFrequencyRead, LongLayoutSemicolonsDecimalCommaDayMonthYear) {
  const ReadResult rr = load_length_frequency(data_path("lfq_largo.csv"));
  EXPECT_EQ(rr.layout, Layout::Long);
  const LengthFrequency& d = rr.data;
  ASSERT_EQ(d.samples(), 4u);
  ASSERT_EQ(d.classes(), 10u);
  EXPECT_EQ(iso_text(d.dates[3]), "2019-11-28");
  EXPECT_DOUBLE_EQ(d.midpoints[0], 5.5);
  EXPECT_EQ(d.counts[1][3], 20.0);
}

TEST(LengthFrequencyRead, IndividualLengthsBinnedAndUnsortedDates) {
  const std::string text =
      "fecha,talla\n2020-06-01,12.3\n1/3/2020,10.0\n2020-06-01,13.9\n01/03/2020,11.99\n2020-06-01,12.0\n";
  ReadOptions options;
  options.class_width = 2.0;
  const ReadResult rr = read_length_frequency(text, options);
  EXPECT_EQ(rr.layout, Layout::Individual);
  const LengthFrequency& d = rr.data;
  ASSERT_EQ(d.samples(), 2u);
  EXPECT_EQ(iso_text(d.dates[0]), "2020-03-01");
  ASSERT_EQ(d.classes(), 2u);  // [10, 12) and [12, 14)
  EXPECT_DOUBLE_EQ(d.midpoints[0], 11.0);
  EXPECT_EQ(d.counts[0], (std::vector<double>{2.0, 0.0}));
  EXPECT_EQ(d.counts[1], (std::vector<double>{0.0, 3.0}));
}

TEST(LengthFrequencyRead, LongLayoutFillsEmptyClassesBetweenOthers) {
  // Class midpoints 10, 16 and 12 give a width of 2, so 14 is added with a count of 0 in every
  // sample, and the first sample reads 3, 0, 0, 2.
  const LengthFrequency d = read_length_frequency("2020-01-01,10,3\n2020-01-01,16,2\n2020-02-01,12,1\n").data;
  EXPECT_EQ(d.midpoints, (std::vector<double>{10, 12, 14, 16}));
  EXPECT_EQ(d.counts[0], (std::vector<double>{3, 0, 0, 2}));
}

TEST(LengthFrequencyRead, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* text;
    const char* words;
  };
  // The first two cases have uneven class spacing (12 to 15 after steps of 2). Then come
  // impossible dates (month 13, February 31), a non-numeric count, a negative count, samples that
  // are all zero, and a date that appears twice.
  const std::vector<Case> cases = {
      {"talla,2020-01-01,2020-02-01\n10,1,2\n12,3,4\n15,1,1\n", "de 12 a 15 hay 3"},
      {"2020-01-01,10,3\n2020-01-01,12,2\n2020-01-01,14,1\n2020-01-01,15,1\n", "de 14 a 15 hay 1"},
      {"2020-13-01,10,3\n2020-01-01,12,2\n", "no es una fecha"},
      {"31/2/2021,10,3\n2021-01-01,12,2\n", "no es una fecha"},
      {"2020-01-01,10,x\n2020-01-01,12,2\n", "\"x\" no es un número"},
      {"2020-01-01,10,-3\n2020-01-01,12,2\n", "negativo"},
      {"2020-01-01,10,0\n2020-01-01,12,0\n", "Ninguna muestra"},
      {"talla,2020-01-01,2020-01-01\n10,1,2\n12,3,4\n", "repetida"},
  };
  for (const Case& c : cases) {
    try {
      read_length_frequency(c.text);
      // ADD_FAILURE rather than FAIL, so the loop goes on and every case is reported.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Failure& f) {
      EXPECT_NE(f.description().find(c.words), std::string::npos) << f.description();
    }
  }
}

TEST(LengthFrequencyRead, RowsMissingDateClassOrLengthAreLeftOutAndNamed) {
  struct Case {
    const char* text;
    std::vector<long> omitted;
    int without_count;
    std::vector<double> first_counts;
  };
  // In each case the omitted list gives the file lines left out, without_count counts rows whose
  // empty count was read as 0, and first_counts is the first sample across its classes.
  const std::vector<Case> cases = {
      // Long: a missing date, a blank length, a blank count (0, said apart).
      {"2020-01-01,10,3\nNA,12,2\n2020-01-01,,1\n2020-02-01,12,\n2020-02-01,14,1\n", {2, 3}, 1, {3, 0, 0}},
      // Individual lengths: marks in any case.
      {"fecha,talla\n2020-01-01,10\n2020-01-01,na\n2020-01-01,11.5\n-,13\n", {3, 5}, 0, {1, 1}},
      // Wide: a row without its class.
      {"talla,2020-01-01,2020-02-01\n10,1,2\nN/A,3,4\n12,1,1\n", {3}, 0, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ReadResult rr = read_length_frequency(c.text);
    EXPECT_EQ(rr.omitted, c.omitted);
    EXPECT_EQ(rr.without_count, c.without_count);
    EXPECT_EQ(rr.data.counts[0], c.first_counts);
  }
  EXPECT_EQ(omitted_text(read_length_frequency(cases[0].text)),
            "Se omitieron 2 filas sin fecha o sin talla (líneas 2, 3). 1 fila sin conteo cuenta como 0.");
  EXPECT_EQ(omitted_text(read_length_frequency(cases[2].text)), "Se omitió 1 fila sin fecha o sin talla (línea 3).");
  EXPECT_EQ(omitted_text(read_length_frequency("2020-01-01,10,3\n2020-01-01,12,2\n")), "");
  // When every row lacks its length, nothing is left to read, so the read throws rather than
  // returning empty data.
  EXPECT_THROW(read_length_frequency("2020-01-01,NA,1\n2020-01-01,NA,2\n"), Failure);
}

TEST(LengthFrequencyRead, DecimalYearIsDayOfYearOverDaysOfThatYear) {
  // The day of the year counts from 0 and is divided by the length of that year. January 1 gives
  // exactly the year; in the leap year 2020, March 1 is day 60 (31 + 29) over 366.
  EXPECT_EQ(decimal_year({2021, 1, 1}), 2021.0);
  EXPECT_DOUBLE_EQ(decimal_year({2021, 12, 31}), 2021.0 + 364.0 / 365.0);
  EXPECT_DOUBLE_EQ(decimal_year({2020, 12, 31}), 2020.0 + 365.0 / 366.0);
  EXPECT_DOUBLE_EQ(decimal_year({2020, 3, 1}), 2020.0 + 60.0 / 366.0);
}

TEST(Restructure, MatchesTheReferenceArithmetic) {
  const LengthFrequency a = load("lfq_ancho.csv");
  const LengthFrequency b = load("lfq_largo.csv");
  struct Case {
    const LengthFrequency* data;
    int ma;
    bool sqrt;
    const double* values;
    std::size_t n;
    double asp;
    const char* what;
  };
  // Each case gives the fixture, the moving-average window, whether square roots are taken, the
  // expected restructured cells and the expected ASP.
  const std::vector<Case> cases = {
      {&a, 3, false, kA_ma3, std::size(kA_ma3), 4.017909474202857, "A MA 3"},
      {&a, 5, false, kA_ma5, std::size(kA_ma5), 4.859939086497594, "A MA 5"},
      {&b, 5, false, kB_ma5, std::size(kB_ma5), 7.442295935097542, "B MA 5"},
      {&b, 5, true, kB_ma5_sqrt, std::size(kB_ma5_sqrt), 6.926593643236461, "B MA 5 raíz"},
      {&b, 7, false, kB_ma7, std::size(kB_ma7), 6.657992152499937, "B MA 7"},
      // TropFishR would give ASP 3.5414734189200585 here: it takes the count of
      // the class one place too low (the samples have no fish in the first class).
      {&a, 5, true, kA_ma5_sqrt_published, std::size(kA_ma5_sqrt_published), 4.455041054503865, "A MA 5 raíz"},
  };
  for (const Case& c : cases) {
    const Restructured r = restructure(*c.data, c.ma, c.sqrt);
    expect_values(r, c.values, c.n, c.what);
    EXPECT_NEAR(r.asp, c.asp, 1e-12) << c.what;
  }
  // A window of 4 is refused, while windows of 3, 5 and 7 are accepted above.
  EXPECT_THROW(restructure(a, 4), Failure);
}

TEST(Score, MatchesTheReferenceArithmetic) {
  const LengthFrequency a = load("lfq_ancho.csv");
  const LengthFrequency b = load("lfq_largo.csv");
  struct Case {
    const LengthFrequency* data;
    int ma;
    bool sqrt;
    GrowthCurve g;
    double esp, rn;
    int agemax, cohorts;
  };
  // Each case gives a curve, the expected ESP and Rn, the oldest age the curve reaches within the
  // data, and how many cohorts it traces. Curves whose last two values are nonzero are the
  // seasonal ones, matching true_seasonal further down.
  const std::vector<Case> cases = {
      {&a, 3, false, {40, 0.6, 0.3, 0, 0}, 2.157126834902728, 0.34425313859784057, 5, 7},
      {&a, 3, false, {36, 0.9, 0.85, 0, 0}, 0.40111900547477475, 0.12584407222201416, 4, 6},
      {&a, 3, false, {45, 0.45, 0.1, 0.5, 0.2}, 3.439797781782854, 0.7179865310791747, 7, 9},
      {&a, 5, false, {40, 0.6, 0.3, 0, 0}, 2.8273739132185596, 0.38174334212492317, 5, 7},
      {&a, 5, false, {36, 0.9, 0.85, 0, 0}, 0.7620830901382252, 0.1434858866019245, 4, 6},
      {&a, 5, false, {45, 0.45, 0.1, 0.5, 0.2}, 4.4797348281891285, 0.8351561635281006, 7, 9},
      {&b, 5, false, {16, 0.8, 0.4, 0, 0}, 3.540366049358469, 0.2990259309750601, 4, 6},
      {&b, 5, false, {18, 1.3, 0.05, 0.8, 0.6}, -0.04959120955721513, 0.09847739938815572, 3, 5},
      {&b, 5, true, {16, 0.8, 0.4, 0, 0}, 3.217627618570047, 0.29142879790784804, 4, 6},
      {&b, 5, true, {18, 1.3, 0.05, 0.8, 0.6}, -0.09034375016520274, 0.09704138196267256, 3, 5},
      {&b, 7, false, {16, 0.8, 0.4, 0, 0}, 2.4794850421991033, 0.23572591176489074, 4, 6},
      {&b, 7, false, {18, 1.3, 0.05, 0.8, 0.6}, 0.4855661343180011, 0.11828503827845112, 3, 5},
  };
  for (const Case& c : cases) {
    const Restructured r = restructure(*c.data, c.ma, c.sqrt);
    // The Scorer reads both the raw data and its restructured scores, so both must come from the
    // same fixture.
    Scorer scorer(*c.data, r);
    const CurveScore s = scorer.score(c.g);
    EXPECT_NEAR(s.esp, c.esp, 1e-12) << c.g.linf << " " << c.g.k;
    EXPECT_NEAR(s.rn, c.rn, 1e-12) << c.g.linf << " " << c.g.k;
    EXPECT_EQ(s.agemax, c.agemax);
    EXPECT_EQ(s.cohorts, c.cohorts);
  }
}

// Fixture C: the first cell of the first sample is a peak. TropFishR then
// drops that peak, not the cells outside peaks, from its list of peaks to
// count once, so it counts the peak twice and the negative cells not at all
// (ESP 0.5968437783233499 and 1.7510769777625736 for the first two curves).
// Each peak counts once here, as published.
TEST(Score, APeakInTheFirstCellCountsOnce) {
  // Two samples over eight classes from 3 to 17. The first sample's first count, 9, is above its
  // neighbours, which makes cell 0 a peak after restructuring.
  const LengthFrequency c = make_length_frequency({{2022, 3, 1}, {2022, 9, 1}}, {3, 5, 7, 9, 11, 13, 15, 17},
                                                  {{9, 2, 1, 4, 8, 3, 1, 2}, {1, 6, 9, 3, 2, 5, 7, 1}});
  const Restructured r = restructure(c, 3);
  expect_values(r, kC_ma3, std::size(kC_ma3), "C MA 3");
  EXPECT_NEAR(r.asp, 2.7310825466954176, 1e-12);
  Scorer scorer(c, r);
  EXPECT_NEAR(scorer.score({20, 1.0, 0.9}).esp, -0.7132936474871796, 1e-12);
  EXPECT_NEAR(scorer.score({18, 1.4, 0.5}).esp, 0.7264788459063771, 1e-12);
  EXPECT_NEAR(scorer.score({22, 0.7, 0.2}).rn, 0.6172336390361401, 1e-12);
}

TEST(Score, RefusesCurvesWithoutGrowthAndImpossibleBounds) {
  const LengthFrequency a = load("lfq_ancho.csv");
  const Restructured r = restructure(a, 5);
  Scorer scorer(a, r);
  // Refused curves: zero growth rate, negative or infinite asymptotic length, and a growth rate of
  // 1e-9, which is too small to pass.
  for (const GrowthCurve& g : {GrowthCurve{40, 0, 0.3}, GrowthCurve{-40, 0.5, 0.3}, GrowthCurve{40, 1e-9, 0.3},
                               GrowthCurve{INFINITY, 0.5, 0.3}}) {
    EXPECT_THROW(scorer.score(g), Failure) << g.linf << " " << g.k;
  }
  SearchSettings st;
  st.linf_min = 50;
  st.linf_max = 40;
  // A search is refused when the Linf bounds are reversed (50 above 40), and again when the lower
  // K bound is 0.
  EXPECT_THROW(search(a, r, st), Failure);
  st.linf_max = 60;
  st.k_min = 0;
  EXPECT_THROW(search(a, r, st), Failure);
}

TEST(Score, SyntheticDataAtTheTrueParameters) {
  const LengthFrequency s = load("lfq_sintetico.csv");
  ASSERT_EQ(s.samples(), 25u);
  ASSERT_EQ(s.classes(), 72u);
  const Restructured r5 = restructure(s, 5);
  EXPECT_NEAR(r5.asp, 171.81592641514962, 1e-10);
  // Scores index by sample, then by class.
  EXPECT_NEAR(r5.scores[10][30], -0.173553680386495, 1e-12);
  EXPECT_NEAR(r5.scores[10][31], -0.3761345968907519, 1e-12);
  Scorer sc5(s, r5);
  EXPECT_NEAR(sc5.rn({80, 0.5, 0.25, 0.75, 0.5}), 0.19755662148427192, 1e-12);
  EXPECT_NEAR(sc5.rn({80, 0.5, 0.25, 0, 0}), 0.14092874551414075, 1e-12);
  EXPECT_NEAR(sc5.rn({70, 0.7, 0.6, 0, 0}), 0.13360945126651985, 1e-12);
  const Restructured r7 = restructure(s, 7);
  EXPECT_NEAR(r7.asp, 130.50743014261917, 1e-10);
  Scorer sc7(s, r7);
  EXPECT_NEAR(sc7.score({80, 0.5, 0.25, 0.75, 0.5}).esp, 51.657590678512804, 1e-10);
  EXPECT_NEAR(sc7.rn({70, 0.7, 0.6, 0, 0}), 0.1264823658874026, 1e-12);
}

SearchSettings synthetic_settings(SearchMethod m) {
  SearchSettings st;
  st.method = m;
  st.linf_min = 65;
  st.linf_max = 95;
  st.k_min = 0.2;
  st.k_max = 1.0;
  st.seed = 7;
  return st;
}

TEST(Search, ReachesAtLeastTheScoreOfTheTrueParameters) {
  const LengthFrequency s = load("lfq_sintetico.csv");
  const Restructured r = restructure(s, 5);
  Scorer sc(s, r);
  const double true_seasonal = sc.rn({80, 0.5, 0.25, 0.75, 0.5});
  const double true_plain = sc.rn({80, 0.5, 0.25, 0, 0});

  // With 31 by 33 grid steps the surface holds 1023 scores. The best grid point must score at
  // least as well as the true non-seasonal curve, and the reported region must contain it.
  SearchSettings surf = synthetic_settings(SearchMethod::Surface);
  surf.linf_steps = 31;
  surf.k_steps = 33;
  const SearchResult rs = search(s, r, surf);
  EXPECT_GE(rs.rn, true_plain);
  ASSERT_TRUE(rs.surface.has_value());
  EXPECT_EQ(rs.surface->rn.size(), 31u * 33u);
  EXPECT_NEAR(sc.rn(rs.best), rs.rn, 1e-15);  // the reported curve has the reported score
  EXPECT_LE(rs.region.linf[0], rs.best.linf);
  EXPECT_GE(rs.region.linf[1], rs.best.linf);
  EXPECT_GE(rs.region.points, 1);

  // Both stochastic methods search seasonal curves, so they are measured against the true seasonal
  // score.
  for (SearchMethod m : {SearchMethod::Annealing, SearchMethod::Genetic}) {
    SearchSettings st = synthetic_settings(m);
    st.seasonal = true;
    const SearchResult res = search(s, r, st);
    EXPECT_GE(res.rn, true_seasonal) << static_cast<int>(m);
    EXPECT_NEAR(sc.rn(res.best), res.rn, 1e-15);
    // phi_prime combines Linf and K; the result's phi has to match it for the best curve.
    EXPECT_NEAR(res.phi, phi_prime(res.best.linf, res.best.k), 1e-15);
    EXPECT_LE(res.region.phi[0], res.phi);
    EXPECT_GE(res.region.phi[1], res.phi);
  }
}

TEST(Search, SameResultOnOneAndTwoThreads) {
  const LengthFrequency s = load("lfq_sintetico.csv");
  const Restructured r = restructure(s, 5);
  for (SearchMethod m : {SearchMethod::Surface, SearchMethod::Annealing, SearchMethod::Genetic}) {
    SearchSettings st = synthetic_settings(m);
    st.linf_steps = 12;
    st.k_steps = 10;
    st.generations = 30;
    st.sa_steps = 600;
    st.seasonal = m != SearchMethod::Surface;
    st.threads = 1;
    const SearchResult one = search(s, r, st);
    st.threads = 2;
    const SearchResult two = search(s, r, st);
    // Exact equality on doubles: results must not depend on the thread count or on how the work is
    // scheduled.
    EXPECT_EQ(one.rn, two.rn);
    EXPECT_EQ(one.best.linf, two.best.linf);
    EXPECT_EQ(one.best.k, two.best.k);
    EXPECT_EQ(one.best.t_anchor, two.best.t_anchor);
    EXPECT_EQ(one.best.c, two.best.c);
    EXPECT_EQ(one.region.linf, two.region.linf);
    // A different seed must move the stochastic methods. The surface grid uses no randomness, so
    // it is left out of this check.
    st.seed = 8;
    const SearchResult other = search(s, r, st);
    if (m != SearchMethod::Surface) {
      EXPECT_NE(other.best.linf, one.best.linf);
    }
  }
}

TEST(Bootstrap, ReproducibleOnOneAndTwoThreadsAndCancellable) {
  const LengthFrequency s = load("lfq_sintetico.csv");
  SearchSettings st = synthetic_settings(SearchMethod::Genetic);
  st.generations = 15;
  st.population = 20;
  // Six resamples, so six estimates. The last argument is the thread count, and the two runs must
  // agree estimate by estimate.
  const LfqBootstrap one = bootstrap(s, 5, false, st, 6, 11, 0.95, 1);
  const LfqBootstrap two = bootstrap(s, 5, false, st, 6, 11, 0.95, 2);
  ASSERT_EQ(one.estimates.size(), 6u);
  ASSERT_EQ(two.estimates.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(one.estimates[i].linf, two.estimates[i].linf);
    EXPECT_EQ(one.estimates[i].k, two.estimates[i].k);
  }
  EXPECT_EQ(one.linf, two.linf);
  EXPECT_LE(one.linf[0], one.linf[1]);
  // The Linf interval stays within the search bounds of 65 to 95, and the upper K bound stays at
  // or below k_max, 1.0.
  EXPECT_GE(one.linf[0], 65.0);
  EXPECT_LE(one.k[1], 1.0);
  // The cancel flag is already set before the call, so no estimate is produced and the result is
  // marked cancelled.
  std::atomic<bool> cancel{true};
  const LfqBootstrap stopped = bootstrap(s, 5, false, st, 6, 11, 0.95, 2, {}, &cancel);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.estimates.empty());
}

// Hand computation (reference_values.py, powell_wetherall_reference): fixture
// A's catches summed, cut-offs 17 to 29, least squares by the textbook
// formulas, delta-method standard errors, R's t quantile.
TEST(PowellWetherall, MatchesAHandComputation) {
  const LengthFrequency a = load("lfq_ancho.csv");
  // Fixture A's classes start at 10 with width 2, so the cut-off lengths L' run from 9 to 31: 12
  // points. Only L' from 17 to 29 is used, which is 7 points, so points[3] (L' = 15) is out and
  // points[4] (L' = 17) is in.
  const PowellWetherall pw = powell_wetherall(a, 17, 29);
  EXPECT_EQ(pw.n, 7);
  ASSERT_EQ(pw.points.size(), 12u);
  EXPECT_DOUBLE_EQ(pw.points[0].l_prime, 9.0);
  EXPECT_NEAR(pw.points[4].mean, 23.357142857142858, 1e-12);
  EXPECT_FALSE(pw.points[3].used);
  EXPECT_TRUE(pw.points[4].used);
  EXPECT_NEAR(pw.a, 14.782125322529645, 1e-10);
  EXPECT_NEAR(pw.b, -0.4571191508518296, 1e-12);
  // Linf is -a/b: 14.7821 / 0.45712 ≈ 32.338.
  EXPECT_NEAR(pw.linf, 32.337576089261496, 1e-10);
  EXPECT_NEAR(pw.se_linf, 1.0608949974993358, 1e-10);
  EXPECT_NEAR(pw.ic_linf[0], 29.61045867917227, 1e-10);
  EXPECT_NEAR(pw.ic_linf[1], 35.064693499350724, 1e-10);
  // Z/K is -(1 + b)/b: 0.54288 / 0.45712 ≈ 1.1876.
  EXPECT_NEAR(pw.z_k, 1.1876134441896085, 1e-10);
  EXPECT_NEAR(pw.se_z_k, 0.22846700602090672, 1e-10);
  EXPECT_NEAR(pw.ic_z_k[0], 0.6003203084700534, 1e-10);
  EXPECT_THROW(powell_wetherall(a, 27, 29), Failure);  // two points only
}

}  // namespace
}  // namespace nalvi::lfq
