// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/fit_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/data/numtext.h"
#include "core/nonlinear/marquardt.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

using testing::make_state;

// Records every cell in the order written.
class Recorder : public StatsView {
 public:
  // Keeps every write in order; a cell written twice appears twice in order but holds only its
  // last text in cells.
  void set_cell(int grid, int row, int col, const std::string& text) override {
    order.push_back({grid, row, col});
    cells[{grid, row, col}] = text;
  }
  void set_r2(const std::string& text) override { r2 = text; }
  std::vector<std::tuple<int, int, int>> order;
  std::map<std::tuple<int, int, int>, std::string> cells;
  // A marker text, so a test can tell that R-squared was never written.
  std::string r2 = "(sin tocar)";
};

// ---- an independent least-squares solution -----------------------------------

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Von Bertalanffy length at age t: b[0] is the asymptote, b[1] the rate, b[2] the age at length
// zero.
double vb(double t, const Vec3& b) { return b[0] * (1 - std::exp(-b[1] * (t - b[2]))); }

// Inverse by the adjugate: inv[i][j] is the cofactor of a[j][i] over the determinant; the cyclic
// indices (j+1)%3, (j+2)%3 give each 3x3 cofactor its sign without a separate factor. For i = j =
// 0: (a11·a22 − a12·a21)/det.
Mat3 invert(const Mat3& a) {
  Mat3 inv{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      const std::size_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inv[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  return inv;
}

// b and ssq are the least-squares solution, q the sum of squared fitted values, c the inverse used
// for the standard errors.
struct Reference {
  Vec3 b;
  double ssq, q;
  Mat3 c;  // (J'J)^-1 with the fit's central difference quotients (2 % steps)
};

// Gauss-Newton with analytic derivatives and step halving, from the true
// parameters, to full precision; then the statistics' inverse from central
// differences of +-2 % (the quotient the fit uses), computed plainly.
Reference reference_fit(const std::vector<double>& x, const std::vector<double>& y, Vec3 b) {
  auto ssq_at = [&](const Vec3& p) {
    double s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) s += (y[i] - vb(x[i], p)) * (y[i] - vb(x[i], p));
    return s;
  };
  // A fixed 200 Gauss-Newton iterations with no stopping test; each accumulates J'J and J'r over
  // all observations and solves for the step with the explicit inverse.
  for (int it = 0; it < 200; ++it) {
    Mat3 jtj{};
    Vec3 jtr{};
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double e = std::exp(-b[1] * (x[i] - b[2]));
      // Analytic partial derivatives of vb with e = exp(−b1(t−b2)): 1−e, b0(t−b2)e and −b0·b1·e.
      const Vec3 d = {1 - e, b[0] * (x[i] - b[2]) * e, -b[0] * b[1] * e};
      const double r = y[i] - vb(x[i], b);
      for (std::size_t j = 0; j < 3; ++j) {
        jtr[j] += d[j] * r;
        for (std::size_t k = 0; k < 3; ++k) jtj[j][k] += d[j] * d[k];
      }
    }
    const Mat3 inv = invert(jtj);
    Vec3 step{};
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t k = 0; k < 3; ++k) step[j] += inv[j][k] * jtr[k];
    }
    // Step halving: up to 40 trials from the full step until the sum of squares does not rise; if
    // none passes, the last trial (scale 2^-39) is taken anyway.
    double scale = 1;
    const double before = ssq_at(b);
    Vec3 next{};
    for (int h = 0; h < 40; ++h, scale /= 2) {
      for (std::size_t j = 0; j < 3; ++j) next[j] = b[j] + scale * step[j];
      if (ssq_at(next) <= before) break;
    }
    b = next;
  }
  // q starts at zero and is summed in the loop below.
  Reference ref{b, ssq_at(b), 0, {}};
  Mat3 jtj{};
  for (double t : x) {
    Vec3 d{};
    for (std::size_t j = 0; j < 3; ++j) {
      Vec3 up = b, down = b;
      // Central quotient with steps of ±2 % of each parameter: for b1 = 0.9 it evaluates at 0.918
      // and 0.882 and divides by 0.036.
      up[j] = b[j] * 1.02;
      down[j] = b[j] * 0.98;
      d[j] = (vb(t, up) - vb(t, down)) / (b[j] * 0.04);
    }
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t k = 0; k < 3; ++k) jtj[j][k] += d[j] * d[k];
    }
    // Q, the sum of squared fitted values, enters R-squared as 1 − SSQ/(SSQ + Q).
    ref.q += vb(t, b) * vb(t, b);
  }
  ref.c = invert(jtj);
  return ref;
}

struct DataSet {
  const char* name;
  Vec3 truth;
  int ages;  // ages 1..ages (0.5 steps when half is set)
  bool half;
  double noise;  // standard deviation of the lengths
  int repeats;   // fish per age
  unsigned seed;
};

TEST(FitStatistics, AgreeWithAnIndependentLeastSquaresSolution) {
  const DataSet sets[] = {
      {"pez pequeño", {35.0, 0.9, -0.2}, 6, false, 0.8, 3, 11},
      {"pez grande", {820.0, 0.12, -1.1}, 20, false, 25.0, 2, 12},
      {"medias por edad", {100.0, 0.35, 0.4}, 12, true, 1.5, 1, 13},
  };
  for (const DataSet& d : sets) {
    std::mt19937 rng(d.seed);
    std::normal_distribution<double> noise(0, d.noise);
    std::vector<double> x, y;
    // Ages 1..ages, each followed by a half year when half is set, each repeated; lengths rounded
    // to one decimal. "medias por edad" gives 12·2·1 = 24 observations, "pez pequeño" 6·3 = 18.
    for (int a = 1; a <= d.ages; ++a) {
      for (int h = 0; h < (d.half ? 2 : 1); ++h) {
        for (int r = 0; r < d.repeats; ++r) {
          const double t = a + 0.5 * h;
          x.push_back(t);
          y.push_back(std::round((vb(t, d.truth) + noise(rng)) * 10) / 10);
        }
      }
    }
    Workspace s = make_state(x, y);
    StringSink report;
    // The program starts from 500, 1 and 0.1, far from the truth, while the reference starts at
    // the true parameters; both must reach the same minimum.
    const ResultadoMarquardt fit = ajuste_marquardt(s, Modo::NoPonderado, 500, 1, 0.1, report);
    ASSERT_FALSE(fit.interrumpido) << d.name;
    Recorder view;
    const EstadisticasAjuste st = escribir_resultados(s, fit, view, report);
    const Reference ref = reference_fit(x, y, d.truth);

    // The estimates minimise the same sum of squares: equal to the digits shown.
    for (std::size_t i = 0; i < 3; ++i) {
      // Relative tolerance 0.6e-4, absolute below |b| = 1, so a t0 near zero is not held to an
      // impossible relative bound.
      EXPECT_NEAR(fit.b[i], ref.b[i], 0.6e-4 * std::max(1.0, std::fabs(ref.b[i]))) << d.name << " b" << i + 1;
    }
    EXPECT_NEAR(fit.ssq, ref.ssq, 1e-7 * ref.ssq) << d.name;
    const double n = static_cast<double>(x.size());
    EXPECT_EQ(fit.n, x.size());
    // s2 = SSQ/(N − 3): with 18 observations, SSQ/15.
    EXPECT_NEAR(st.s2, ref.ssq / (n - 3), 1e-7 * st.s2) << d.name;
    for (std::size_t i = 0; i < 3; ++i) {
      // Standard error sqrt(C_ii·s2), covariance C_ij·s2 and correlation C_ij/sqrt(C_ii·C_jj),
      // checked on the lower triangle only.
      const double se = std::sqrt(ref.c[i][i] * ref.ssq / (n - 3));
      EXPECT_NEAR(st.se[i], se, 1e-4 * se) << d.name << " se" << i + 1;
      for (std::size_t j = 0; j <= i; ++j) {
        const double v = ref.c[i][j] * ref.ssq / (n - 3);
        const double r = ref.c[i][j] / std::sqrt(ref.c[j][j] * ref.c[i][i]);
        EXPECT_NEAR(st.v[i][j], v, 1e-4 * std::sqrt(ref.c[i][i] * ref.c[j][j]) * ref.ssq / (n - 3)) << d.name;
        EXPECT_NEAR(st.r[i][j], r, 1e-5) << d.name;
      }
      // Grid 3 holds the correlations; its diagonal must read exactly 1.0000.
      EXPECT_EQ((view.cells[{3, static_cast<int>(i), static_cast<int>(i)}]), "1.0000") << d.name;
    }
    EXPECT_NEAR(st.q, ref.q, 1e-9 * ref.q);
    EXPECT_NEAR(st.r2, 1 - ref.ssq / (ref.ssq + ref.q), 1e-12) << d.name;
    EXPECT_EQ(view.r2, text15(st.r2));
  }
}

TEST(FitStatistics, CellsInTheirOrderAndPlaces) {
  Workspace s =
      make_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {26.1, 45.9, 61.0, 71.8, 80.7, 86.4, 91.5, 94.0, 96.9, 98.4});
  StringSink report;
  const ResultadoMarquardt fit = ajuste_marquardt(s, Modo::NoPonderado, 500, 1, 0.1, report);
  Recorder view;
  const EstadisticasAjuste st = escribir_resultados(s, fit, view, report);
  // 10 observations less 3 parameters gives 7.
  EXPECT_DOUBLE_EQ(st.s2, fit.ssq / 7);  // 10 observations
  // Grid 1 uses rows 1..3 with the estimate in column 1 and the SE in column 2; grids 2
  // (covariances) and 3 (correlations) use 0-based rows and columns, lower triangle row by row.
  const std::vector<std::tuple<int, int, int>> want = {
      {1, 1, 1}, {1, 1, 2}, {1, 2, 1}, {1, 2, 2}, {1, 3, 1}, {1, 3, 2},  // estimate, standard error
      {2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2},  // lower triangles only
      {3, 0, 0}, {3, 1, 0}, {3, 1, 1}, {3, 2, 0}, {3, 2, 1}, {3, 2, 2},
  };
  EXPECT_EQ(view.order, want);
  EXPECT_EQ((view.cells[{1, 2, 1}]), format_fixed(fit.b[1], 4));
  EXPECT_EQ((view.cells[{1, 3, 2}]), format_fixed(st.se[2], 4));
  // fit.c is indexed from 1, grid cells from 0: grid 2 cell (2,1) shows c[3][2]·s2.
  EXPECT_EQ((view.cells[{2, 2, 1}]), format_fixed(fit.c[3][2] * st.s2, 4));

  // Weighted: frequencies adding up to 20 give SSQ / 17.
  Workspace w =
      make_state({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {26.1, 45.9, 61.0, 71.8, 80.7, 86.4, 91.5, 94.0, 96.9, 98.4},
                 {2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  StringSink wreport;
  // With frequencies 2 the observation count is 20, so s2 = SSQ/17.
  const ResultadoMarquardt wfit = ajuste_marquardt(w, Modo::Ponderado, 500, 1, 0.1, wreport);
  Recorder wview;
  EXPECT_DOUBLE_EQ(escribir_resultados(w, wfit, wview, wreport).s2, wfit.ssq / 17);
}

TEST(FitStatistics, ResidualTableRowsAndSpacing) {
  Workspace s = make_state({1, 2, 3, 4}, {120.0, 210.5, 260.25, 300});
  ResultadoMarquardt fit;
  fit.b = {400, 0.3, -0.1};
  fit.ssq = 10;
  fit.n = 4;
  StringSink report;
  // Writes only the residual table, from the parameters given, with no fit run.
  tabla_residuos(s, fit.b, report);
  const double y1 = modelo(1, fit.b);
  const std::string head =
      "\r\n\r\n\r\nTabla de Residuos \r\n\r\nY(Experimental)                    Y(Ajustada)"
      "                    Diferencia\r\n";
  const std::string row1 = "\r\n120.0000" + std::string(25, ' ') + format_fixed(y1, 4) + std::string(25, ' ') +
                           format_fixed(120.0 - y1, 4) + "\r\n";
  EXPECT_EQ(report.text().substr(0, head.size() + row1.size()), head + row1);
  // The heading holds 6 line ends and each row 2 (one before, one after): 6 + 2·4 = 14.
  EXPECT_EQ(std::count(report.text().begin(), report.text().end(), '\n'), 6 + 2 * 4);
}

TEST(FitStatistics, FailuresLeaveTheEarlierCells) {
  ResultadoMarquardt fit;
  fit.b = {100, 0.5, -0.5};
  fit.ssq = 7;
  fit.n = 10;
  fit.obs = {{1, 50, 10}};
  Workspace s = make_state({1, 2, 3}, {50, 70, 80});
  // Symmetric, positive diagonal, indexed from 1; each case below changes one part of it.
  const Matrix good = [] {
    Matrix c{};
    c[1][1] = 4;
    c[2][2] = 0.01;
    c[3][3] = 0.09;
    c[2][1] = c[1][2] = -0.1;
    c[3][1] = c[1][3] = 0.2;
    c[3][2] = c[2][3] = 0.02;
    return c;
  }();

  struct Case {
    const char* what;
    std::function<void(ResultadoMarquardt&)> change;
    const char* failure;
    std::size_t cells;  // cells written before the failure
  };
  // N = 3 makes N − 3 zero and C(2,2) < 0 fails its square root, both before any cell; C(2,2) = 0
  // lets grids 1 and 2 (12 cells) and correlation (0,0) through, then fails on row 1; with SSQ 0
  // and no observations in fit.obs, all 18 cells precede the zero divisor of R-squared.
  const Case cases[] = {
      {"N = 3", [](ResultadoMarquardt& f) { f.n = 3; }, fail::kDivisionByZero, 0},
      {"C(2,2) < 0", [](ResultadoMarquardt& f) { f.c[2][2] = -0.01; }, fail::kSqrtDomain, 0},
      // The standard errors pass with C(2,2) = 0; the correlation of row 2 divides by 0.
      {"C(2,2) = 0", [](ResultadoMarquardt& f) { f.c[2][2] = 0; }, fail::kDivisionByZero, 6 + 6 + 1},
      // SSQ + Q = 0: R-squared divides by zero after every cell.
      {"Q = 0",
       [](ResultadoMarquardt& f) {
         f.ssq = 0;
         f.obs = {};
       },
       fail::kDivisionByZero, 18},
  };
  for (const Case& c : cases) {
    ResultadoMarquardt f = fit;
    f.c = good;
    c.change(f);
    Recorder view;
    StringSink report;
    try {
      escribir_resultados(s, f, view, report);
      ADD_FAILURE() << c.what;
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), c.failure) << c.what;
    }
    EXPECT_EQ(view.order.size(), c.cells) << c.what;
    EXPECT_EQ(view.r2, "(sin tocar)") << c.what;
    // The residual table comes after the grids, before R-squared.
    EXPECT_EQ(report.text().empty(), c.cells < 18) << c.what;
    // Without the table, the same failure after the same cells.
    Recorder quiet;
    try {
      // Computes the same results without a report or residual table.
      calcular_resultados(s, f, quiet);
      ADD_FAILURE() << c.what;
    } catch (const Failure& e) {
      EXPECT_STREQ(e.what(), c.failure) << c.what;
    }
    EXPECT_EQ(quiet.order, view.order) << c.what;
  }
}

// A table far longer than one block: every row as the plain formatter writes
// it, and a row that fails midway leaves exactly the rows before it, whether
// the table is written (the window) or only checked (nalvi-cli).
TEST(FitStatistics, LongResidualTableAndAFailingRow) {
  const Params b = {100, 0.5, -0.5};
  std::vector<double> ages, lengths;
  for (int i = 0; i < 5000; ++i) {
    // Integer division makes runs of 700 equal ages: ages 1 to 7, then 100 fish of age 8.
    ages.push_back(1 + i / 700);  // runs of equal ages, as loaded data have
    // Lengths run from 20.125 to 99.125.
    lengths.push_back(20 + (i * 37) % 80 + 0.125);
  }
  const auto expected_rows = [&](int rows) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
      const double y = lengths[static_cast<std::size_t>(i)];
      const double f = modelo(ages[static_cast<std::size_t>(i)], b);
      text += "\r\n" + format_fixed(y, 4) + std::string(25, ' ') + format_fixed(f, 4) + std::string(25, ' ') +
              format_fixed(y - f, 4) + "\r\n";
    }
    return text;
  };
  // Length of the heading, with 20 spaces between column titles, so substr(head) leaves only the
  // rows.
  const std::size_t head = std::string("\r\n\r\n\r\nTabla de Residuos \r\n\r\nY(Experimental)").size() + 20 +
                           std::string("Y(Ajustada)").size() + 20 + std::string("Diferencia\r\n").size();
  {
    StringSink report;
    tabla_residuos(make_state(ages, lengths), b, report);
    // 5000 rows of roughly 80 characters each exceed 200000.
    ASSERT_GT(report.text().size(), std::size_t{200000});
    EXPECT_EQ(report.text().substr(head), expected_rows(5000));
  }
  // exp overflows at the 4000th row's age.
  ages[3999] = -3000;
  const Workspace s = make_state(ages, lengths);
  StringSink report;
  EXPECT_THROW(tabla_residuos(s, b, report), Failure);
  // Rows 0 to 3998, that is 3999 rows, are written before the failure.
  EXPECT_EQ(report.text().substr(head), expected_rows(3999));

  ResultadoMarquardt fit;
  fit.b = b;
  fit.ssq = 7;
  fit.n = 5000;
  // A positive diagonal lets the standard errors pass, so the failure comes from the residual at
  // row 3999.
  for (int i = 1; i <= 3; ++i) fit.c[i][i] = 0.01;
  Recorder view;
  try {
    // The same overflow stops the computation before R-squared is written.
    calcular_resultados(s, fit, view);
    ADD_FAILURE() << "the 4000th row must fail";
  } catch (const Failure& e) {
    EXPECT_STREQ(e.what(), fail::kExpOverflow);
  }
  EXPECT_EQ(view.r2, "(sin tocar)");
}

TEST(FitStatistics, PerfectFitIsASuccess) {
  // Data exactly on a curve whose parameters the quotients leave unchanged
  // bit for bit, started there: every sum of squares is exactly 0. The
  // convergence measure would divide by sqrt(0); a perfect fit has converged.
  const Params b = {96.0, 0.5, -0.5};
  {
    Params moved = b;
    std::vector<Observacion> one = {{1, 50, 1}};
    // Runs the quotients' ±2 % steps on one observation; the assertion checks that they give back
    // these parameters unchanged, a condition for every sum of squares below to be exactly zero.
    ecuaciones_normales(one, moved);
    ASSERT_EQ(moved, b) << "pick parameters that the quotients restore exactly";
  }
  std::vector<double> x, y;
  for (int t = 1; t <= 8; ++t) {
    x.push_back(t);
    y.push_back(modelo(t, b));
  }
  Workspace s = make_state(x, y);
  StringSink report;
  // Started at the exact parameters of the data.
  const ResultadoMarquardt fit = ajuste_marquardt(s, Modo::NoPonderado, b[0], b[1], b[2], report);
  EXPECT_EQ(fit.ssq, 0.0);
  EXPECT_FALSE(fit.interrumpido);
  EXPECT_NE(report.text().find("LAMBDA =      0.0000"), std::string::npos);
  Recorder view;
  const EstadisticasAjuste st = escribir_resultados(s, fit, view, report);
  // SSQ 0 gives s2 0, so every standard error prints as zero.
  EXPECT_EQ((view.cells[{1, 1, 2}]), "0.0000");
  EXPECT_EQ(st.r2, 1.0);
  // R-squared 1 is written as text15 gives it, "1".
  EXPECT_EQ(view.r2, "1");
}

}  // namespace
}  // namespace nalvi
