// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/marquardt.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/nonlinear/fit_statistics.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

using testing::make_state;

// Mean lengths at ages 1..8 around L_inf 100, K 0.5, t0 -0.5, rounded to 0.1.
const std::vector<double> kAges = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<double> kLengths = {51.7, 69.7, 82.6, 90.1, 92, 94.8, 97.4, 97.4};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
      return out;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

// One attempt of the report: iteration number, parameter lines, SSQ and lambda texts.
struct Block {
  int n = 0;
  std::vector<std::string> params;  // three lines
  std::string ssq, lambda;
};

std::vector<Block> blocks_of(const std::string& report) {
  static const std::regex ssq_line(
      R"(Suma de Cuadrados Actual =      (-?\d+\.\d{4})         LAMBDA =      (\d+\.\d{4}))");
  std::vector<Block> out;
  const auto lines = lines_of(report);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("ITERACION      ", 0) != 0) continue;
    Block b;
    b.n = std::stoi(lines[i].substr(15));
    EXPECT_EQ(lines.at(i + 1), "Parámetros ....");
    for (int k = 2; k <= 4; ++k) b.params.push_back(lines.at(i + static_cast<std::size_t>(k)));
    EXPECT_EQ(lines.at(i + 5), "");
    EXPECT_EQ(lines.at(i + 6), "");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(lines.at(i + 7), m, ssq_line)) << lines.at(i + 7);
    b.ssq = m[1];
    b.lambda = m[2];
    out.push_back(b);
  }
  return out;
}

std::vector<std::string> fields(const std::string& param_line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (int k = 0; k < 2; ++k) {
    const std::size_t end = param_line.find("          ", start);
    out.push_back(param_line.substr(start, end - start));
    start = end + 10;
  }
  out.push_back(param_line.substr(start));
  return out;
}

std::string F(double x) { return format_fixed(x, 4); }

// ---- the shape of the report ----------------------------------------------

TEST(Marquardt, ShortestRunHasFourBlocksWithTheLambdaSequence) {
  Workspace s = make_state(kAges, kLengths);
  StringSink report;
  ajuste_marquardt(s, Modo::NoPonderado, 98.83, 0.521, -0.409, report);
  const auto blocks = blocks_of(report.text());
  ASSERT_EQ(blocks.size(), 4u) << report.text();
  const char* lambdas[] = {"0.1000", "0.0125", "0.0008", "0.0000"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[static_cast<std::size_t>(i)].n, i + 1);
    EXPECT_EQ(blocks[static_cast<std::size_t>(i)].lambda, lambdas[i]);
  }
}

TEST(Marquardt, ReportLinesHaveTheirExactText) {
  Workspace s = make_state(kAges, kLengths);
  StringSink report;
  const double l0 = 98.8, k0 = 0.52, t0 = -0.41;
  const ResultadoMarquardt r = ajuste_marquardt(s, Modo::NoPonderado, l0, k0, t0, report);
  const auto lines = lines_of(report.text());

  // Initial SSQ, computed here independently.
  double ssq0 = 0;
  for (std::size_t i = 0; i < kAges.size(); ++i) {
    const double e = kLengths[i] - l0 * (1 - std::exp(-k0 * (kAges[i] - t0)));
    ssq0 += e * e;
  }
  EXPECT_EQ(lines[0], "Suma de Cuadrados Inicial =           " + F(ssq0));
  EXPECT_EQ(lines[1], "ITERACION      1");
  EXPECT_EQ(lines[2], "Parámetros ....");
  // One line after each parameter is updated: the later ones still show the
  // values the step started from.
  const auto p1 = fields(lines[3]), p2 = fields(lines[4]), p3 = fields(lines[5]);
  EXPECT_EQ(p1[1], F(k0));
  EXPECT_EQ(p1[2], F(t0));
  EXPECT_EQ(p2[0], p1[0]);
  EXPECT_EQ(p2[2], F(t0));
  EXPECT_EQ(p3[0], p1[0]);
  EXPECT_EQ(p3[1], p2[1]);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines.back(), "Suma de Cuadrados Actual =      " + F(r.ssq) + "         LAMBDA =      0.0000");
  // The final parameter line is the result.
  EXPECT_EQ(lines[lines.size() - 4], F(r.b[0]) + "          " + F(r.b[1]) + "          " + F(r.b[2]));
  EXPECT_FALSE(r.interrumpido);
}

// Replays the lambda and nu rules over the blocks of a report: a block whose
// successor has the same iteration number was rejected (nu = 4, lambda x 4),
// any other was accepted (nu x 2, lambda / nu). A rejected attempt restarts
// from the parameters of the last accepted one.
void check_lambda_rules(const std::string& report, std::size_t blocks_to_check, int* rejections) {
  const auto blocks = blocks_of(report);
  ASSERT_GE(blocks.size(), blocks_to_check);
  double lambda = 0.1, nu = 4;
  std::vector<std::string> accepted_params = {};
  *rejections = 0;
  for (std::size_t i = 0; i < blocks_to_check; ++i) {
    EXPECT_EQ(blocks[i].lambda, F(lambda)) << "block " << i;
    const bool rejected = i + 1 < blocks.size() && blocks[i + 1].n == blocks[i].n;
    if (rejected) {
      ++*rejections;
      nu = 4;
      lambda = nu * lambda;
      if (i + 1 < blocks_to_check && !accepted_params.empty()) {
        // Next attempt: K and t0 of its first line are the restored values.
        const auto next = fields(blocks[i + 1].params[0]);
        EXPECT_EQ(next[1], accepted_params[1]) << "block " << i + 1;
        EXPECT_EQ(next[2], accepted_params[2]) << "block " << i + 1;
      }
    } else {
      if (i + 1 < blocks.size()) {
        EXPECT_EQ(blocks[i + 1].n, blocks[i].n + 1);
      }
      accepted_params = fields(blocks[i].params[2]);
      nu = 2 * nu;
      lambda = lambda / nu;
    }
  }
}

TEST(Marquardt, RejectedAttemptsRepeatTheIterationWithFourTimesTheLambda) {
  Workspace s = make_state(kAges, kLengths);
  StringSink report;
  const ResultadoMarquardt r = ajuste_marquardt(s, Modo::NoPonderado, 300, 0.05, 3, report);
  ASSERT_FALSE(r.interrumpido);
  int rejections = 0;
  const auto blocks = blocks_of(report.text());
  check_lambda_rules(report.text(), blocks.size() - 1, &rejections);  // the last is the final pass
  EXPECT_GT(rejections, 0) << report.text();
  EXPECT_EQ(blocks.back().lambda, "0.0000");
}

TEST(Marquardt, InterruptionAfterOneHundredRejectedAttempts) {
  // Exactly on the curve L_inf 100, K ln 2, t0 0: the fit gets there and then
  // only rounding noise is left, which no step can lower.
  Workspace s = make_state({1, 2, 3, 4}, {50, 75, 87.5, 93.75});
  StringSink report;
  const ResultadoMarquardt r = ajuste_marquardt(s, Modo::NoPonderado, 500, 1, 0.1, report);
  EXPECT_TRUE(r.interrumpido);
  const std::string text = report.text();
  const std::string stop = "Se interrumpe despues de 100 Iteraciones\r\n";
  ASSERT_NE(text.find(stop), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - stop.size()), stop);  // nothing after it
  EXPECT_EQ(text.find("ITERACION      101"), std::string::npos);

  const auto blocks = blocks_of(text);
  int rejections = 0;
  check_lambda_rules(text, blocks.size(), &rejections);
  // The last 100 attempts belong to one iteration; the results are the
  // parameters of the attempt accepted before them.
  const int last = blocks.back().n;
  int same = 0;
  for (const auto& b : blocks) same += b.n == last;
  EXPECT_EQ(same, 100);
  const Block& accepted = blocks[blocks.size() - 101];
  EXPECT_EQ(accepted.n, last - 1);
  const auto p = fields(accepted.params[2]);
  EXPECT_EQ(F(r.b[0]), p[0]);
  EXPECT_EQ(F(r.b[1]), p[1]);
  EXPECT_EQ(F(r.b[2]), p[2]);
  EXPECT_EQ(F(r.ssq), accepted.ssq);
}

// ---- frequencies as repetitions --------------------------------------------

struct Expanded {
  Workspace weighted, repeated;
};

Expanded expand(const std::vector<double>& ages, const std::vector<double>& lengths, const std::vector<double>& freqs) {
  std::vector<double> xa, ya;
  for (std::size_t i = 0; i < ages.size(); ++i) {
    for (int j = 1; j <= freqs[i]; ++j) {
      xa.push_back(ages[i]);
      ya.push_back(lengths[i]);
    }
  }
  return {make_state(ages, lengths, freqs), make_state(xa, ya)};
}

template <class T>
void expect_same_bits(const T& a, const T& b) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b));
}

class NoView : public StatsView {
 public:
  void set_cell(int, int, int, const std::string&) override {}
  void set_r2(const std::string&) override {}
};

void expect_weighted_equals_repeated(const std::vector<double>& ages, const std::vector<double>& lengths,
                                     const std::vector<double>& freqs, double l0, double k0, double t0) {
  Expanded e = expand(ages, lengths, freqs);
  StringSink rw, rr;
  const ResultadoMarquardt w = ajuste_marquardt(e.weighted, Modo::Ponderado, l0, k0, t0, rw);
  const ResultadoMarquardt u = ajuste_marquardt(e.repeated, Modo::NoPonderado, l0, k0, t0, rr);
  EXPECT_EQ(rw.text(), rr.text());
  EXPECT_EQ(w.n, u.n);
  EXPECT_EQ(w.interrumpido, u.interrumpido);
  for (int i = 0; i < kNP; ++i) expect_same_bits(w.b[static_cast<std::size_t>(i)], u.b[static_cast<std::size_t>(i)]);
  expect_same_bits(w.ssq, u.ssq);
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= kNP; ++j)
      expect_same_bits(w.c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
                       u.c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
  }
  NoView view;
  StringSink tw, tr;
  const EstadisticasAjuste sw = escribir_resultados(e.weighted, w, view, tw);
  const EstadisticasAjuste su = escribir_resultados(e.repeated, u, view, tr);
  expect_same_bits(sw.s2, su.s2);
  expect_same_bits(sw.q, su.q);
  expect_same_bits(sw.r2, su.r2);
  for (int i = 0; i < kNP; ++i)
    expect_same_bits(sw.se[static_cast<std::size_t>(i)], su.se[static_cast<std::size_t>(i)]);
  // The residual table lists the loaded rows: one per row, not per copy.
  const auto rows = [](const std::string& t) {
    return std::count(t.begin(), t.end(), '\n') - 6;  // 3 + 1 + 2 lines of title
  };
  EXPECT_EQ(rows(tw.text()), 2 * static_cast<long>(ages.size()));
  // peso: the copies of each loaded row.
  for (int i = 1; i <= e.weighted.n_datos; ++i)
    EXPECT_EQ(e.weighted.peso(i),
              std::floor(freqs[static_cast<std::size_t>(i - 1)] < 1 ? 0 : freqs[static_cast<std::size_t>(i - 1)]));
}

TEST(Marquardt, WeightedEqualsTheRepeatedData) {
  // Frequencies 2, 1, 3 and one row per age: the report of the weighted fit
  // is character for character the report of the unweighted fit of the
  // repeated rows, and every result bit for bit.
  expect_weighted_equals_repeated({1, 2, 3, 4, 5, 6}, {48.9, 70.3, 80.2, 90.5, 93.1, 95.9}, {2, 1, 3, 5, 2, 4}, 500, 1,
                                  0.1);
  // Larger counts, fractional and zero frequencies (no copies below 1).
  expect_weighted_equals_repeated(kAges, kLengths, {1500, 0.5, 2999.7, 733, 12, 0, 1, 4096}, 500, 1, 0.1);
}

TEST(Marquardt, FrequencyTotalsBeyondSixteenBitsAndBeyondMemory) {
  // 12 classes whose frequencies add up to 10^9: N is their total, and the fit
  // is the same as with frequencies a hundred times smaller, to the digits shown
  // (the long sums carry their own rounding, so not to the last bit).
  const std::vector<double> ages = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::vector<double> lengths = {30.1, 45.2, 57.9, 66.3, 74.0, 79.2, 83.5, 86.4, 88.8, 90.7, 92.0, 93.3};
  std::vector<double> big, small;
  double total = 0;
  for (int i = 0; i < 12; ++i) {
    const double f = i == 11 ? 1e9 - total : 83333300;
    total += f;
    big.push_back(f);
    small.push_back(f / 100);
  }
  Workspace sb = make_state(ages, lengths, big), ss = make_state(ages, lengths, small);
  StringSink rb, rs;
  const ResultadoMarquardt b = ajuste_marquardt(sb, Modo::Ponderado, 500, 1, 0.1, rb);
  const ResultadoMarquardt s = ajuste_marquardt(ss, Modo::Ponderado, 500, 1, 0.1, rs);
  EXPECT_EQ(b.n, 1000000000u);
  for (int i = 0; i < kNP; ++i) EXPECT_EQ(F(b.b[static_cast<std::size_t>(i)]), F(s.b[static_cast<std::size_t>(i)]));
  EXPECT_NEAR(b.ssq / 1e9, s.ssq / 1e7, 1e-6 * b.ssq / 1e9);
}

// Beyond 10^7 observations the sums add copies × term (compensated): a common
// factor on every frequency leaves the estimates where they are. Summed copy
// by copy, ×10^8 stalled at the iteration limit and ×10^12 failed with the
// square root of a negative value.
TEST(Marquardt, EstimatesDoNotDependOnACommonFactorOfTheFrequencies) {
  Workspace base;
  ASSERT_EQ(load_data_file(base, test_data("nl_cabezon_agg.csv")), LoadResult::Loaded);
  StringSink r0;
  Workspace s0 = base;
  const ResultadoMarquardt ref = ajuste_marquardt(s0, Modo::Ponderado, 100, 0.1, 0.1, r0);
  ASSERT_FALSE(ref.interrumpido);
  for (const double factor : {1e8, 1e10, 1e12}) {
    SCOPED_TRACE(factor);
    Workspace s = base;
    for (int i = 1; i <= s.n_datos; ++i) s.frecuencia(i) = Value(s.frecuencia(i).num * factor);
    StringSink report;
    const ResultadoMarquardt r = ajuste_marquardt(s, Modo::Ponderado, 100, 0.1, 0.1, report);
    EXPECT_FALSE(r.interrumpido);
    EXPECT_EQ(static_cast<double>(r.n), static_cast<double>(ref.n) * factor);
    for (int i = 0; i < kNP; ++i) {
      const double want = ref.b[static_cast<std::size_t>(i)], got = r.b[static_cast<std::size_t>(i)];
      EXPECT_NEAR(got, want, 1e-6 * std::fabs(want)) << "parameter " << i;
    }
    EXPECT_NEAR(r.ssq / factor, ref.ssq, 1e-6 * ref.ssq);
  }
}

// Totals up to 2^53 end, whatever their outcome: before, a 4-row file with
// frequencies of 10^15 (and a 6-row file totalling 2·10^14) never did.
TEST(Marquardt, HugeFrequencyTotalsEnd) {
  const std::vector<std::vector<double>> freq_sets = {{1e15, 1e15, 1e15, 1e15}, {3e13, 4e13, 2e13, 5e13, 3e13, 3e13}};
  for (const auto& freqs : freq_sets) {
    const std::vector<double> ages(kAges.begin(), kAges.begin() + static_cast<long>(freqs.size()));
    const std::vector<double> lengths(kLengths.begin(), kLengths.begin() + static_cast<long>(freqs.size()));
    Workspace s = make_state(ages, lengths, freqs);
    StringSink report;
    try {
      const ResultadoMarquardt r = ajuste_marquardt(s, Modo::Ponderado, 500, 1, 0.1, report);
      EXPECT_NEAR(r.b[0], 100, 10);
    } catch (const Failure& f) {
      ADD_FAILURE() << f.what();
    }
  }
}

// ---- failures ----------------------------------------------------------------

TEST(Marquardt, FailuresKeepWhatWasReported) {
  struct Case {
    const char* what;
    std::vector<double> ages, lengths, freqs;
    Modo modo;
    double l0, k0, t0;
    const char* failure;
    int blocks;  // attempts reported before the failure; -1: not even the initial line
  };
  const Case cases[] = {
      {"L_inf 0", kAges, kLengths, {}, Modo::NoPonderado, 0, 1, 0.1, fail::kDivisionByZero, 0},
      {"K 0", kAges, kLengths, {}, Modo::NoPonderado, 500, 0, 0.1, fail::kDivisionByZero, 0},
      {"t0 0", kAges, kLengths, {}, Modo::NoPonderado, 500, 1, 0, fail::kDivisionByZero, 0},
      // N = 3: the first accepted step divides by N - NP = 0.
      {"N = 3", {1, 2, 3}, {50, 70, 80}, {}, Modo::NoPonderado, 500, 1, 0.1, fail::kDivisionByZero, 1},
      // Weighted, no frequency reaches 1: N = 0.
      {"N = 0", {1, 2, 3}, {50, 70, 80}, {0, 0.5, -2}, Modo::Ponderado, 500, 1, 0.1, fail::kDivisionByZero, 1},
      // N = 2 < NP: the square root of a negative variance.
      {"N = 2", {1, 2, 3}, {50, 70, 80}, {1, 0, 1}, Modo::Ponderado, 500, 1, 0.1, fail::kSqrtDomain, 1},
      // exp((t - t0)(-K)) = exp(4000) before anything is reported.
      {"exp", kAges, kLengths, {}, Modo::NoPonderado, 100, -1000, 5, fail::kExpOverflow, -1},
  };
  for (const Case& c : cases) {
    Workspace s = make_state(c.ages, c.lengths, c.freqs);
    StringSink report;
    try {
      ajuste_marquardt(s, c.modo, c.l0, c.k0, c.t0, report);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const Failure& f) {
      EXPECT_STREQ(f.what(), c.failure) << c.what;
    }
    if (c.blocks < 0) {
      EXPECT_EQ(report.text(), "") << c.what;
    } else {
      EXPECT_EQ(report.text().rfind("Suma de Cuadrados Inicial =", 0), 0u) << c.what;
      EXPECT_GE(blocks_of(report.text()).size(), static_cast<std::size_t>(c.blocks)) << c.what;
      if (c.blocks == 0) {
        EXPECT_EQ(lines_of(report.text()).size(), 1u) << c.what;
      }
    }
  }
}

// ---- the linear algebra ------------------------------------------------------

// Inverse of a 3 x 3 matrix by cofactors, as an independent reference.
std::array<std::array<double, 3>, 3> inverse3(const std::array<std::array<double, 3>, 3>& a) {
  std::array<std::array<double, 3>, 3> inv{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inv[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          (a[static_cast<std::size_t>(r0)][static_cast<std::size_t>(c0)] *
               a[static_cast<std::size_t>(r1)][static_cast<std::size_t>(c1)] -
           a[static_cast<std::size_t>(r0)][static_cast<std::size_t>(c1)] *
               a[static_cast<std::size_t>(r1)][static_cast<std::size_t>(c0)]) /
          det;
    }
  }
  return inv;
}

TEST(Resolver, GivesTheStepAndTheInverseOfTheDampedMatrix) {
  const double h[3][3] = {{4.0, 1.5, -0.7}, {1.5, 3.0, 0.4}, {-0.7, 0.4, 2.0}};
  const double g[3] = {1.0, -2.0, 0.5};
  for (double lambda : {0.0, 0.1, 3.5}) {
    Matrix m{};
    std::array<std::array<double, 3>, 3> damped{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        m[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 1)] = h[i][j];
        damped[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = i == j ? h[i][j] * (1 + lambda) : h[i][j];
      }
      m[static_cast<std::size_t>(i + 1)][4] = g[i];
    }
    resolver(m, lambda);
    const auto inv = inverse3(damped);
    for (int i = 0; i < 3; ++i) {
      double step = 0;
      for (int j = 0; j < 3; ++j) {
        step += inv[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * g[j];
        EXPECT_NEAR(m[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(j + 2)],
                    inv[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 1e-13)
            << lambda;
      }
      EXPECT_NEAR(m[static_cast<std::size_t>(i + 1)][1], step, 1e-13) << lambda;
    }
  }
}

TEST(Resolver, ZeroDiagonalCountsAsOneAndASingularMatrixFails) {
  Matrix m{};
  m[1][1] = 4;
  m[3][3] = 9;
  m[1][4] = 2;
  m[2][4] = 3;
  resolver(m, 0.5);
  EXPECT_DOUBLE_EQ(m[2][3], 1 / 1.5);  // the zero diagonal element became 1 + lambda
  EXPECT_DOUBLE_EQ(m[2][1], 3 / 1.5);
  EXPECT_DOUBLE_EQ(m[1][2], 1 / 6.0);

  Matrix singular{};
  singular[1][1] = singular[1][2] = singular[2][1] = singular[2][2] = 1;
  singular[3][3] = 1;
  try {
    resolver(singular, 0.0);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), fail::kDivisionByZero);
  }
}

}  // namespace
}  // namespace nalvi
