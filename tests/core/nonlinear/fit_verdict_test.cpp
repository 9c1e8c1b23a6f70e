// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/fit_verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "core/nonlinear/report_sink.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

using testing::make_state;

TEST(InitialValues, AreReadWholeAndNeverZero) {
  const struct {
    const char* linf;
    const char* k;
    const char* t0;
    Params value;         // when accepted
    const char* refusal;  // null when accepted
  } cases[] = {
      {"500", "1", "0.1", {500, 1, 0.1}, nullptr},
      {" 45,5 ", "0,3", "-1e-1", {45.5, 0.3, -0.1}, nullptr},
      {"500", "0,3x", "0.1", {}, "K: «0,3x» no es un número."},
      {"", "1", "0.1", {}, "L_inf: «» no es un número."},
      // Every text is read before any value is judged.
      {"0", "1", "12abc", {}, "t0: «12abc» no es un número."},
      {"0",
       "1",
       "0.1",
       {},
       "El valor inicial de L_inf no puede ser 0: el ajuste usa un paso proporcional a cada "
       "parámetro. Pruebe un valor cercano a la talla máxima observada."},
      {"500",
       "0,0",
       "0.1",
       {},
       "El valor inicial de K no puede ser 0: el ajuste usa un paso proporcional a cada "
       "parámetro. Pruebe 0.1 o 1."},
      {"500",
       "1",
       "-0",
       {},
       "El valor inicial de t0 no puede ser 0: el ajuste usa un paso proporcional a cada "
       "parámetro. Pruebe -0.1 o 0.1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.linf) + " | " + c.k + " | " + c.t0);
    try {
      const Params b = read_initial_values(c.linf, c.k, c.t0);
      EXPECT_EQ(c.refusal, nullptr);
      EXPECT_EQ(b, c.value);
    } catch (const Failure& f) {
      ASSERT_NE(c.refusal, nullptr) << f.what();
      EXPECT_EQ(f.description(), c.refusal);
    }
  }
}

ResultadoMarquardt run(Workspace s, double linf, double k, double t0) {
  StringSink report;
  return ajuste_marquardt(s, Modo::NoPonderado, linf, k, t0, report);
}

TEST(FitWarnings, OneTextForEachWayARunCannotBeTrusted) {
  // A sound fit: mean lengths at ages 1..8 around L_inf 100, K 0.5, t0 -0.5.
  EXPECT_TRUE(fit_warnings(run(make_state({1, 2, 3, 4, 5, 6, 7, 8}, {51.7, 69.7, 82.6, 90.1, 92, 94.8, 97.4, 97.4}),
                               500, 1, 0.1))
                  .empty());

  // Exactly on a curve: only rounding noise is left and the attempts run out.
  const ResultadoMarquardt stopped = run(make_state({1, 2, 3, 4}, {50, 75, 87.5, 93.75}), 500, 1, 0.1);
  ASSERT_TRUE(stopped.interrumpido);
  const std::vector<std::string> w1 = fit_warnings(stopped);
  ASSERT_EQ(w1.size(), 1u);
  EXPECT_EQ(w1[0],
            "El ajuste no convergió: se interrumpió al llegar al límite de iteraciones o de intentos. Las "
            "estimaciones son las del último paso aceptado y no deben usarse; pruebe otros valores iniciales.");

  // The croaker means from 100, 0.1, -1 "converge" with R-squared 0.976 to
  // K = -6.61 and t0 = 316: the curve is flat at L_inf over every observed
  // age, so K and t0 have no influence on it either.
  Workspace croaker;
  ASSERT_EQ(load_data_file(croaker, test_data("gc_croaker2_agg.csv")), LoadResult::Loaded);
  const ResultadoMarquardt falling = run(croaker, 100, 0.1, -1);
  ASSERT_FALSE(falling.interrumpido);
  const std::vector<std::string> w2 = fit_warnings(falling);
  ASSERT_EQ(w2.size(), 2u);
  EXPECT_EQ(w2[0],
            "Las estimaciones no describen crecimiento (L_inf = 337.8909, K = -6.6123): L_inf y K deben ser mayores "
            "que 0. No use estas estimaciones; pruebe otros valores iniciales.");
  EXPECT_EQ(w2[1].rfind("Los datos no determinan K y t0: ", 0), 0u) << w2[1];
}

TEST(FitWarnings, AFlatCurveLeavesItsShapeParametersUndetermined) {
  ResultadoMarquardt fit;
  fit.obs = {{1, 50}, {2, 51}, {3, 49}, {4, 50}};
  // exp(-1000 (t - 0.1)) is 0 at every age: the curve is the constant 50.
  fit.b = {50, 1000, 0.1};
  EXPECT_EQ(undetermined_parameters(fit), (std::vector<int>{1, 2}));
  const std::vector<std::string> w = fit_warnings(fit);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0],
            "Los datos no determinan K y t0: la curva ajustada no cambia al variarlos, de modo que sus errores "
            "estándar y correlaciones no tienen sentido. No use estas estimaciones; pruebe otros valores iniciales.");
  // Merely steep (exp(-9) at the first age): every parameter still moves the curve.
  fit.b = {50, 10, 0.1};
  EXPECT_TRUE(undetermined_parameters(fit).empty());
  // t0 at 0, or next to it, is an ordinary estimate.
  for (double t0 : {0.0, 1e-13}) {
    fit.b = {50, 0.5, t0};
    EXPECT_TRUE(undetermined_parameters(fit).empty()) << t0;
  }
}

}  // namespace
}  // namespace nalvi
