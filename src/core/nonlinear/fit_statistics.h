// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/data/state.h"
#include "core/nonlinear/marquardt.h"
#include "core/nonlinear/report_sink.h"

namespace nalvi {

// Where the statistics are shown, cell by cell in the order they are produced,
// so that a failure leaves the earlier cells written.
class StatsView {
 public:
  virtual ~StatsView() = default;
  // grid 1: parameters (rows 1..3; column 1 estimate, column 2 standard error);
  // grids 2 and 3: variance-covariance and correlation, element (i, j) at row
  // i - 1, column j - 1, lower triangle and diagonal only.
  virtual void set_cell(int grid, int row, int col, const std::string& text) = 0;
  virtual void set_r2(const std::string& text) = 0;
};

struct EstadisticasAjuste {
  double s2 = 0.0;                               // SSQ / (N - NP)
  std::array<double, kNP> se{};                  // sqrt(C(i, i) s2)
  std::array<std::array<double, kNP>, kNP> v{};  // C(i, j) s2, j <= i
  std::array<std::array<double, kNP>, kNP> r{};  // C(i, j) / sqrt(C(j, j) C(i, i)), j <= i
  double q = 0.0;                                // sum of modelo(X)^2 over every observation
  double r2 = 0.0;                               // 1 - SSQ / (SSQ + Q), uncentred
};

// After a run that ended normally: the grids, the residual table of the
// report and R-squared, in this order. Throws Failure on any arithmetic
// failure; what was written before it stays.
EstadisticasAjuste escribir_resultados(const Workspace& s, const ResultadoMarquardt& fit, StatsView& view,
                                       ReportSink& report);

// escribir_resultados without the residual table: the same checks in the
// same order, each row's difference included, so it fails where that fails.
// A caller that writes the whole report or nothing (nalvi-cli) checks first
// and writes the table afterwards with tabla_residuos.
EstadisticasAjuste calcular_resultados(const Workspace& s, const ResultadoMarquardt& fit, StatsView& view);

// The centred R² of the fit, 1 − SSQ / Σ n·(l − l̄)², l̄ the mean length,
// each observation counted as often as the fit counted it: the share of the
// spread of the lengths around their mean that the curve explains. The
// window's "R-Cuadrada" compares with 0 instead of the mean, so it is near 1
// for almost any curve. Empty when every length is the same.
std::optional<double> r2_centrada(const ResultadoMarquardt& fit);
// Its text as the window and nalvi-cli show it, with R-Cuadrada's digits.
std::string r2_centrada_text(const ResultadoMarquardt& fit);

// The residual table: one row per loaded observation, at the parameters b,
// handed to the report in large blocks. On a failure the rows before the
// failing one have been handed over.
void tabla_residuos(const Workspace& s, const Params& b, ReportSink& report);

}  // namespace nalvi
