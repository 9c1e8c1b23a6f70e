// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linear/methods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/data/numtext.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

using testing::make_state;

// The pair arrays are 1-based, so i runs from 1 to n and reads x[i − 1]. With no pairs the
// function returns before resizing and leaves the arrays as they were.
void set_pairs(Workspace& s, const std::vector<double>& x, const std::vector<double>& y) {
  const int n = static_cast<int>(x.size());
  s.n_pares = static_cast<nalvi::Counter>(n);
  if (n == 0) return;
  s.x_met.resize(n);
  s.y_met.resize(n);
  for (int i = 1; i <= n; ++i) {
    s.x_met(i) = x[static_cast<std::size_t>(i - 1)];
    s.y_met(i) = y[static_cast<std::size_t>(i - 1)];
  }
}

// Marks the result fields so a test can tell which ones a failing run wrote.
constexpr double kOld = -777.0;
// linf_vb is also overwritten here, so tests that feed L∞ as input set it after this call.
void mark_results(Workspace& s) { s.a_reg = s.b_reg = s.r2_reg = s.k_vb = s.linf_vb = kOld; }

std::vector<double> values(const Array1<double>& a) { return a.raw(); }

// Case 1: x̄ = 2, ȳ = 11/3, Sxy = 3, Sxx = 2 and Syy = 42/9. So b = 1.5, a = 11/3 − 3 = 2/3, and
// r² = Sxy²/(Sxx·Syy) = 9/(2·42/9) = 27/28.
TEST(AjusteLineal, FitsTheLineAndKeepsThePairs) {
  struct Case {
    std::vector<double> x, y;
    double a, b, r2;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {2, 4, 5}, 2.0 / 3.0, 1.5, 27.0 / 28.0},
      {{1, 3}, {10, 4}, 13.0, -3.0, 1.0},            // two pairs: through both, r² 1
      {{0, 1, 2, 3}, {9, 7, 5, 3}, 9.0, -2.0, 1.0},  // falling line: r² still positive
  };
  for (const auto& c : cases) {
    Workspace s;
    set_pairs(s, c.x, c.y);
    ajuste_lineal(s);
    EXPECT_NEAR(s.a_reg, c.a, 1e-12);
    EXPECT_NEAR(s.b_reg, c.b, 1e-12);
    EXPECT_NEAR(s.r2_reg, c.r2, 1e-12);
    // The fit copies the pairs into x_reg and y_reg.
    EXPECT_EQ(values(s.x_reg), c.x);
    EXPECT_EQ(values(s.y_reg), c.y);
  }
  Workspace s;
  set_pairs(s, {1, 2, 3}, {2, 4, 5});
  ajuste_lineal(s);
  // Shown values are rounded to four decimals: 27/28 = 0.96428… gives "0.9643".
  EXPECT_EQ(round4_text(s.a_reg), "0.6667");
  EXPECT_EQ(round4_text(s.r2_reg), "0.9643");
}

// A failing step leaves every field written before it and none after it.
TEST(AjusteLineal, FailureLeavesLaterFieldsUntouched) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    const char* description;
    bool regs_written, b_written, a_written;
  };
  // The steps run in this order: the pairs are copied, then b (which needs spread in x), then a,
  // then r² (which needs spread in y). With all y equal, b = 0 and a are written before r² divides
  // by Syy = 0.
  const std::vector<Case> cases = {
      {"no pairs", {}, {}, fail::kEmptyRange, false, false, false},
      {"one pair", {5}, {7}, fail::kDivisionByZero, true, false, false},
      {"all x equal", {2, 2, 2}, {1, 2, 4}, fail::kDivisionByZero, true, false, false},
      // Sxx − n·x̄² leaves a rounding residue here; it is still no spread.
      {"all x 0.1", {0.1, 0.1, 0.1}, {1, 2, 4}, fail::kDivisionByZero, true, false, false},
      {"all y equal", {1, 2, 4}, {3, 3, 3}, fail::kDivisionByZero, true, true, true},
      {"all y 0.1", {1, 2, 4}, {0.1, 0.1, 0.1}, fail::kDivisionByZero, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace s;
    // The regression arrays are prefilled with one kOld so a copy that never happened shows.
    s.x_reg.resize(1);
    s.x_reg(1) = kOld;
    s.y_reg.resize(1);
    s.y_reg(1) = kOld;
    mark_results(s);
    set_pairs(s, c.x, c.y);
    try {
      ajuste_lineal(s);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.description(), c.description);
    }
    EXPECT_EQ(values(s.x_reg), c.regs_written ? c.x : std::vector<double>{kOld});
    EXPECT_EQ(values(s.y_reg), c.regs_written ? c.y : std::vector<double>{kOld});
    EXPECT_EQ(s.b_reg != kOld, c.b_written);
    EXPECT_EQ(s.a_reg != kOld, c.a_written);
    // r² is the last step, and no case reaches it.
    EXPECT_EQ(s.r2_reg, kOld);
  }
}

// The plain double loop, as the reference for the order of equal keys.
void reference_sort(std::vector<double>& x, std::vector<double>& y, bool key_x, bool descending = false) {
  const std::size_t n = x.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double kj = key_x ? x[j] : y[j], ki = key_x ? x[i] : y[i];
      const bool exchange = descending ? kj > ki : kj < ki;
      if (exchange) {
        std::swap(x[i], x[j]);
        std::swap(y[i], y[j]);
      }
    }
  }
}

TEST(OrdenarPor, EqualKeysEndInTheExchangeOrder) {
  Workspace s;
  set_pairs(s, {2, 2, 1}, {10, 20, 30});
  ajuste_lineal(s);
  // Sorts x_reg and y_reg in place. This is the trace given for reference_sort.
  ordenar_por_x(s);
  EXPECT_EQ(values(s.x_reg), (std::vector<double>{1, 2, 2}));
  EXPECT_EQ(values(s.y_reg), (std::vector<double>{30, 20, 10}));
  // The method's pairs keep their order.
  EXPECT_EQ(values(s.x_met), (std::vector<double>{2, 2, 1}));
  EXPECT_EQ(values(s.y_met), (std::vector<double>{10, 20, 30}));

  // Already ascending keys: no exchange at all, equal keys keep their order.
  set_pairs(s, {3, 1, 2, 0}, {1, 1, 2, 5});
  ajuste_lineal(s);
  // The y keys {1, 1, 2, 5} are already ascending, so nothing moves.
  ordenar_por_y(s);
  EXPECT_EQ(values(s.x_reg), (std::vector<double>{3, 1, 2, 0}));
}

TEST(OrdenarPor, MatchesThePlainLoopOnRandomPairs) {
  // The fixed seed makes each run draw the same pairs.
  std::mt19937 rng(20240517);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(rng() % 60);
    // Few distinct keys, so ties are everywhere.
    const int spread = 1 + static_cast<int>(rng() % 8);
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
    for (int i = 0; i < n; ++i) {
      x[static_cast<std::size_t>(i)] = static_cast<double>(rng() % static_cast<unsigned>(spread));
      // In odd rounds each y gets i·1e−3 added, which separates the y keys while x keeps its ties.
      y[static_cast<std::size_t>(i)] =
          static_cast<double>(rng() % static_cast<unsigned>(spread)) + i * 1e-3 * (round % 2);
    }
    for (const bool key_x : {true, false}) {
      Workspace s;
      set_pairs(s, x, y);
      s.x_reg.resize(n);
      s.y_reg.resize(n);
      // The regression arrays are filled directly, so the sort is tested without a fit.
      s.x_reg.raw() = x;
      s.y_reg.raw() = y;
      auto rx = x, ry = y;
      reference_sort(rx, ry, key_x);
      key_x ? ordenar_por_x(s) : ordenar_por_y(s);
      ASSERT_EQ(values(s.x_reg), rx) << "n=" << n << " key_x=" << key_x;
      ASSERT_EQ(values(s.y_reg), ry) << "n=" << n << " key_x=" << key_x;
    }
  }
}

TEST(Methods, BevertonHoltDescendingSortMatchesThePlainLoop) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 3 + static_cast<int>(rng() % 80);
    const unsigned lengths = 1 + rng() % 6;  // few distinct lengths: ties in y
    std::vector<double> ages, ls;
    for (int i = 0; i < n; ++i) {
      // Ages 0, 0, 0, 1, 1, 1, and so on. The lengths are multiples of 10 from 0 to 50.
      ages.push_back(static_cast<double>(i / 3));  // repeated ages, already sorted
      ls.push_back(10.0 * static_cast<double>(rng() % lengths));
    }
    Workspace s = make_state(ages, ls);
    s.linf_vb = 45;
    std::vector<double> rx, ry;
    for (int i = 0; i < n; ++i) {
      // Only lengths below L∞ = 45 give a pair (age, ln(45 − l)). 50 is left out.
      if (45 > ls[static_cast<std::size_t>(i)]) {
        rx.push_back(ages[static_cast<std::size_t>(i)]);
        ry.push_back(std::log(45 - ls[static_cast<std::size_t>(i)]));
      }
    }
    // The method's pairs are expected in descending y, in the tie order of this loop.
    reference_sort(rx, ry, false, true);
    try {
      metodo_bevh(s);
    } catch (const Failure&) {
      // A fit without spread still leaves the sorted pairs behind.
    }
    ASSERT_EQ(s.n_pares, static_cast<int>(rx.size()));
    for (int i = 1; i <= s.n_pares; ++i) {
      ASSERT_EQ(s.x_met(i), rx[static_cast<std::size_t>(i - 1)]) << "round " << round << " i " << i;
      ASSERT_EQ(s.y_met(i), ry[static_cast<std::size_t>(i - 1)]);
    }
  }
}

struct Shown {
  std::string k, linf, a, b, r2;
};
Shown shown(const Workspace& s) {
  return {round4_text(s.k_vb), round4_text(s.linf_vb), round4_text(s.a_reg), round4_text(s.b_reg),
          round4_text(s.r2_reg)};
}
void expect_shown(const Workspace& s, const Shown& e) {
  const Shown g = shown(s);
  EXPECT_EQ(g.k, e.k);
  EXPECT_EQ(g.linf, e.linf);
  EXPECT_EQ(g.a, e.a);
  EXPECT_EQ(g.b, e.b);
  EXPECT_EQ(g.r2, e.r2);
}

const std::vector<double> kAges = {1, 2, 3, 4};
// Case "ford-walford": b = 0.5 gives K = −ln 0.5 = 0.6931 and L∞ = 50/(1 − 0.5) = 100. Case
// "gulland": b = −0.5 gives K = −ln(1 − 0.5) and L∞ = −50/−0.5 = 100. Case "gulland-holt": b =
// −2/3 gives K = 0.6667 and L∞ = 66.6667/0.6667 = 100.
const std::vector<double> kLengths = {50, 75, 87.5, 93.75};  // L∞ 100, K ln 2, t0 0

TEST(Methods, WorkedExample) {
  struct Case {
    const char* name;
    std::function<void(Workspace&)> run;
    std::vector<double> x, y;
    Shown expected;
  };
  const std::vector<Case> cases = {
      {"ford-walford", metodo_fordw, {50, 75, 87.5}, {75, 87.5, 93.75}, {"0.6931", "100", "50", "0.5", "1"}},
      {"gulland", metodo_gul, {50, 75, 87.5}, {25, 12.5, 6.25}, {"0.6931", "100", "50", "-0.5", "1"}},
      {"gulland-holt",
       metodo_gulh,
       {62.5, 81.25, 90.625},
       {25, 12.5, 6.25},
       {"0.6667", "100", "66.6667", "-0.6667", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Listed out of age order: the methods sort by age first.
    Workspace s = make_state({3, 1, 4, 2}, {87.5, 50, 93.75, 75});
    c.run(s);
    EXPECT_EQ(s.n_pares, 3);
    EXPECT_EQ(values(s.x_met), c.x);
    EXPECT_EQ(values(s.y_met), c.y);
    // The workspace's own age and length columns are left sorted by age, not just the pairs.
    EXPECT_EQ(s.edad.raw()[0].num, 1);
    EXPECT_EQ(s.talla.raw()[3].num, 93.75);
    expect_shown(s, c.expected);
  }
}

TEST(Methods, GullandHoltDividesByTheAgeStep) {
  // The increments 20 over a step of 2 and 5 over a step of 1 give 10 and 5. The means are 20 and
  // 32.5.
  Workspace s = make_state({1, 3, 4}, {10, 30, 35});
  metodo_gulh(s);
  EXPECT_EQ(values(s.x_met), (std::vector<double>{20, 32.5}));
  EXPECT_EQ(values(s.y_met), (std::vector<double>{10, 5}));
}

TEST(Methods, FordWalfordPairsConsecutiveObservationsWhateverTheGaps) {
  // Sorted ages 1, 2, 5 and 9 pair lengths 10→20, 20→25 and 25→28, with no regard to the gaps.
  Workspace s = make_state({9, 1, 5, 2}, {28, 10, 25, 20});
  metodo_fordw(s);
  EXPECT_EQ(values(s.x_met), (std::vector<double>{10, 20, 25}));
  EXPECT_EQ(values(s.y_met), (std::vector<double>{20, 25, 28}));
}

TEST(Methods, BevertonHolt) {
  struct Case {
    double linf;
    std::vector<double> ages, lengths;
    std::vector<double> x;
    std::vector<std::string> y4;  // y_met rounded
    Shown expected;               // linf column holds t0
  };
  // L∞ 90 leaves out 93.75. L∞ 94 keeps 93.75 as ln 0.25 = −1.3863 and leaves out 99. The t0
  // column follows (a − ln L∞)/K, for example (5.2103 − ln 90)/1.3863 = 0.5125.
  const std::vector<Case> cases = {
      {100,
       kAges,
       kLengths,
       {1, 2, 3, 4},
       {"3.912", "3.2189", "2.5257", "1.8326"},
       {"0.6931", "0", "4.6052", "-0.6931", "1"}},
      {90,
       kAges,
       kLengths,
       {1, 2, 3},
       {"3.6889", "2.7081", "0.9163"},
       {"1.3863", "0.5125", "5.2103", "-1.3863", "0.9723"}},
      {94,
       {1, 2, 3, 4, 5},
       {50, 75, 87.5, 93.75, 99},
       {1, 2, 3, 4},
       {"3.7842", "2.9444", "1.8718", "-1.3863"},
       {"1.6584", "0.848", "5.9496", "-1.6584", "0.8927"}},
      // Equal to a length: that observation is left out.
      {87.5, kAges, kLengths, {1, 2}, {"3.6243", "2.5257"}, {"1.0986", "0.2288", "4.723", "-1.0986", "1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linf);
    Workspace s = make_state(c.ages, c.lengths);
    s.linf_vb = c.linf;
    metodo_bevh(s);
    ASSERT_EQ(s.n_pares, static_cast<int>(c.x.size()));
    // x_met is sized to every observation. n_pares says how many entries hold pairs.
    EXPECT_EQ(s.x_met.count(), s.n_datos);
    for (int i = 1; i <= s.n_pares; ++i) {
      EXPECT_EQ(s.x_met(i), c.x[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(round4_text(s.y_met(i)), c.y4[static_cast<std::size_t>(i - 1)]);
    }
    // Beverton-Holt reads L∞ and leaves it unchanged.
    EXPECT_EQ(s.linf_vb, c.linf);
    Workspace t = s;
    // The copy lets t0 fill the linf slot of Shown without touching s.
    t.linf_vb = t0_bevh(s);
    expect_shown(t, c.expected);
  }
}

TEST(Methods, BevertonHoltOrdersByDescendingY) {
  // Lengths that shrink with age put the older fish first.
  Workspace s = make_state({1, 2, 3}, {30, 20, 10});
  // ln(40 − l) is ln 10, ln 20 and ln 30 for ages 1 to 3, so the descending sort reverses them.
  s.linf_vb = 40;
  metodo_bevh(s);
  EXPECT_EQ(values(s.x_met), (std::vector<double>{3, 2, 1}));
}

// Failures of the methods: which fields the run wrote before it stopped.
TEST(Methods, FailuresKeepTheFieldsOfLaterSteps) {
  struct Case {
    const char* name;
    std::function<void(Workspace&)> run;
    std::vector<double> ages, lengths;
    double linf;  // Beverton-Holt input
    const char* description;
    bool fit_done, k_written;
  };
  // fit_done means r² was written. Example cases: "ford-walford slope below 0" fails at ln b
  // before K is written. "ford-walford slope 1" writes K = 0 and then fails at a/(1 − b). "gulland
  // equal increments" has a constant y of 10 and fails at r².
  const std::vector<Case> cases = {
      {"ford-walford no data", metodo_fordw, {}, {}, 0, fail::kEmptyRange, false, false},
      {"ford-walford slope below 0", metodo_fordw, {1, 2, 3, 4}, {10, 20, 10, 20}, 0, fail::kLogDomain, true, false},
      {"ford-walford slope 1", metodo_fordw, {1, 2, 3, 4}, {10, 20, 30, 40}, 0, fail::kDivisionByZero, true, true},
      {"ford-walford equal lengths",
       metodo_fordw,
       {1, 2, 3, 4},
       {10, 10, 10, 20},
       0,
       fail::kDivisionByZero,
       false,
       false},
      {"gulland slope -2", metodo_gul, {1, 2, 3, 4}, {10, 50, 10, 50}, 0, fail::kLogDomain, true, false},
      {"gulland slope 0", metodo_gul, {1, 2, 3, 4, 5}, {10, 10, 20, 20, 30}, 0, fail::kDivisionByZero, true, true},
      {"gulland equal increments", metodo_gul, {1, 2, 3, 4}, {10, 20, 30, 40}, 0, fail::kDivisionByZero, false, false},
      {"gulland-holt repeated age",
       metodo_gulh,
       {1, 2, 2, 3},
       {10, 20, 25, 30},
       0,
       "Hay dos observaciones con la misma edad (2): Gulland-Holt divide cada incremento de talla entre la "
       "diferencia de edades, que aquí es 0; necesita una observación por edad (datos agrupados). División por cero.",
       false,
       false},
      {"gulland-holt slope 0", metodo_gulh, {1, 2, 3, 4}, {10, 10, 20, 20}, 0, fail::kDivisionByZero, true, true},
      {"beverton-holt no usable length",
       metodo_bevh,
       {1, 2, 3},
       {10, 20, 30},
       0,
       "Ninguna talla es menor que L_Inf = 0: Beverton-Holt usa ln(L_Inf − talla) y necesita al menos dos tallas "
       "menores, de edades distintas. No hay suficientes puntos para el cálculo (intervalo de índices vacío).",
       false,
       false},
      {"beverton-holt one usable length",
       metodo_bevh,
       {1, 2, 3},
       {10, 20, 30},
       15.5,
       "Solo una talla es menor que L_Inf = 15.5: Beverton-Holt usa ln(L_Inf − talla) y necesita al menos dos tallas "
       "menores, de edades distintas. División por cero.",
       false,
       false},
      {"beverton-holt usable lengths of one age",
       metodo_bevh,
       {2, 2, 3},
       {10, 12, 30},
       20,
       "Todas las tallas menores que L_Inf = 20 son de la misma edad (2): no hay recta que ajustar. División por cero.",
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace s = make_state(c.ages, c.lengths);
    mark_results(s);
    s.linf_vb = c.linf;
    try {
      c.run(s);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.description(), c.description);
    }
    EXPECT_EQ(s.r2_reg != kOld, c.fit_done);
    EXPECT_EQ(s.k_vb != kOld, c.k_written);
    // mark_results' kOld is replaced by c.linf, so this checks that no failing run wrote L∞.
    EXPECT_EQ(s.linf_vb, c.linf);  // L∞ is either the input or never reached
  }
}

TEST(Methods, SlopeAboveOneCompletesWithNegativeK) {
  // b = 2 gives K = −ln 2 < 0, and L∞ = a/(1 − 2) raises no failure.
  Workspace s = make_state({1, 2, 3, 4}, {10, 20, 40, 80});
  metodo_fordw(s);
  EXPECT_DOUBLE_EQ(s.b_reg, 2.0);
  EXPECT_LT(s.k_vb, 0.0);
}

TEST(Methods, BevertonHoltT0FailsWithZeroSlope) {
  Workspace s;
  s.a_reg = 3;
  s.k_vb = 0;
  s.linf_vb = 100;
  // With a = 3 and L∞ = 100, t0 = (3 − ln 100)/0 divides by zero.
  EXPECT_THROW(t0_bevh(s), Failure);
  s.linf_vb = 0;
  // With L∞ 0 and K 0 the log fails first, so ln L∞ is taken before the division.
  try {
    t0_bevh(s);
    ADD_FAILURE();
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), fail::kLogDomain);
  }
}

}  // namespace
}  // namespace nalvi
