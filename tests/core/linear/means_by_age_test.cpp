// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linear/means_by_age.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/linear/methods.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

using testing::make_state;

Workspace load(const std::string& name) {
  Workspace s;
  EXPECT_EQ(load_data_file(s, test_data(name)), LoadResult::Loaded) << name;
  return s;
}

std::vector<std::string> shown(const Workspace& s) {
  return {round4_text(s.k_vb),  round4_text(s.linf_vb), round4_text(s.a_reg),
          round4_text(s.b_reg), round4_text(s.r2_reg),  std::to_string(s.n_pares)};
}

// The 317 croaker of croaker2.csv averaged per age are the rows of
// lin_croaker2_agg.csv (means written by the data set's converter), so every
// method on the means shows what it shows on that file.
TEST(MediasPorEdad, CroakerMeansGiveTheAggregatedFilesResults) {
  struct Case {
    const char* name;
    void (*method)(Workspace&);
  };
  const std::vector<Case> cases = {{"Ford-Walford", metodo_fordw},
                                   {"Gulland", metodo_gul},
                                   {"Gulland-Holt", metodo_gulh},
                                   {"Beverton-Holt", metodo_bevh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace fish = load("real/croaker2.csv");
    Workspace agg = load("lin_croaker2_agg.csv");
    fish.linf_vb = agg.linf_vb = 450.0;
    metodo_con_medias(fish, c.method);
    c.method(agg);
    EXPECT_EQ(shown(fish), shown(agg));
    EXPECT_EQ(fish.n_datos, 317);  // the loaded rows stay
  }
  // And not what the rows paired one after another give (346.7 from the fish).
  Workspace fish = load("real/croaker2.csv");
  metodo_fordw(fish);
  EXPECT_EQ(round4_text(fish.linf_vb).substr(0, 3), "346");
}

// Means weighted by the frequency, two years apart, lying on
// L(t) = 100·(1 − e^(−0.2·t)) exactly: each age has a row 1 below the curve
// counted 3 times and one 3 above counted once (weighted mean on the curve,
// plain mean 1 above it). By hand: Ford-Walford's slope is e^(−0.4) and
// Gulland's e^(−0.4) − 1, so K = 0.4 / Δt = 0.2 and L∞ = 100; Beverton-Holt
// with L∞ = 100 fits ln(100 − L) = ln 100 − 0.2·t, so K = 0.2, t0 = 0.
TEST(MediasPorEdad, WeightsByFrequencyAndDividesByTheAgeStep) {
  std::vector<double> ages, lengths, freqs;
  for (double t : {2.0, 4.0, 6.0, 8.0, 10.0}) {
    const double l = 100.0 * (1.0 - std::exp(-0.2 * t));
    ages.insert(ages.end(), {t, t});
    lengths.insert(lengths.end(), {l - 1.0, l + 3.0});
    freqs.insert(freqs.end(), {3.0, 1.0});
  }
  for (void (*method)(Workspace&) : {metodo_fordw, metodo_gul, metodo_bevh}) {
    Workspace s = make_state(ages, lengths, freqs);
    s.linf_vb = 100.0;
    metodo_con_medias(s, method);
    EXPECT_NEAR(s.k_vb, 0.2, 1e-9);
    EXPECT_NEAR(s.linf_vb, 100.0, 1e-9);
    EXPECT_EQ(s.n_datos, 10);
    if (method == metodo_bevh) {
      EXPECT_NEAR(t0_bevh(s), 0.0, 1e-9);
    }
  }
  // Gulland-Holt's increments per year: (L(t+2) − L(t)) / 2 against the mean
  // of the two lengths, its first pair (ages 2 and 4).
  Workspace s = make_state(ages, lengths, freqs);
  metodo_con_medias(s, metodo_gulh);
  const double l2 = 100.0 * (1.0 - std::exp(-0.4)), l4 = 100.0 * (1.0 - std::exp(-0.8));
  EXPECT_NEAR(s.y_met(1), (l4 - l2) / 2.0, 1e-9);
  EXPECT_NEAR(s.x_met(1), (l4 + l2) / 2.0, 1e-9);
}

TEST(MediasPorEdad, RefusesWhatTheMeansCannotGive) {
  // Steps of 1 and 2: Ford-Walford's and Gulland's line needs one step;
  // Gulland-Holt divides each increment by its own step.
  const Workspace gaps = make_state({1, 2, 4, 5}, {10, 18, 30, 34});
  for (void (*method)(Workspace&) : {metodo_fordw, metodo_gul}) {
    Workspace s = gaps;
    s.k_vb = -777.0;
    try {
      metodo_con_medias(s, method);
      ADD_FAILURE() << "ran with unequal steps";
    } catch (const Failure& f) {
      EXPECT_NE(f.description().find("pasos de 1 y de 2"), std::string::npos) << f.description();
    }
    EXPECT_EQ(s.k_vb, -777.0);  // nothing written
  }
  Workspace s = gaps;
  EXPECT_NO_THROW(metodo_con_medias(s, metodo_gulh));
  EXPECT_EQ(s.n_pares, 3);

  // Two ages: one pair is no line.
  Workspace two = make_state({1, 1, 2, 2}, {10, 12, 18, 20});
  EXPECT_THROW(metodo_con_medias(two, metodo_gul), Failure);
  // Every frequency 0: no fish.
  Workspace none = make_state({1, 2, 3}, {10, 18, 24}, {0, 0, 0});
  EXPECT_THROW(metodo_con_medias(none, metodo_fordw), Failure);
}

TEST(LinearChecks, RepeatedAgesAndStepsOtherThanOne) {
  const auto codes = [](const Workspace& s) {
    std::vector<std::string> out;
    for (const auto& c : linear_checks(s)) out.push_back(c.code);
    return out;
  };
  EXPECT_EQ(codes(load("real/croaker2.csv")), std::vector<std::string>{"edades_repetidas"});
  EXPECT_EQ(codes(load("lin_croaker2_agg.csv")), std::vector<std::string>{});
  EXPECT_EQ(codes(make_state({1, 2, 4, 4}, {10, 18, 30, 31})),
            (std::vector<std::string>{"edades_repetidas", "saltos_edad"}));
  // Checks the analysis makes and the pairing does not care about stay out
  // (smallest age above 2, falling mean length).
  EXPECT_EQ(codes(make_state({5, 6, 7}, {30, 29, 28})), std::vector<std::string>{});
  EXPECT_TRUE(linear_checks(Workspace{}).empty());
}

}  // namespace
}  // namespace nalvi
