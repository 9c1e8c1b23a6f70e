// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/fit_statistics.h"

#include <cmath>

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/nonlinear/repeated_sum.h"

namespace nalvi {
namespace {

// Formats a number with four decimals, as every grid cell is shown.
std::string F(double x) { return fixed4_text(x); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Each row's difference, checked as the table checks it, without the text.
void check_residuals(const Workspace& s, const Params& b) {
  // Uses the same model and the same checked subtraction as tabla_residuos, row by row, so
  // calcular_resultados fails on the same row that the table would. Only the text is left out.
  ModelByAge fitted(b);
  for (int i = 1; i <= s.n_datos; ++i) {
    const double y = s.talla(i).num;
    checked(y - fitted(s.edad(i).num));
  }
}

// The table goes to the report in blocks of about this many bytes.
constexpr std::size_t kTableBlock = std::size_t{1} << 16;

}  // namespace

// The headers are appended first. The rows then build up in block, which is handed over once it
// reaches kTableBlock (64 KiB). The extra 256 bytes reserved leave room for the row that crosses
// that size.
void tabla_residuos(const Workspace& s, const Params& b, ReportSink& report) {
  report.append(std::string(kCrLf) + kCrLf + kCrLf + "Tabla de Residuos " + kCrLf);
  report.append(std::string(kCrLf) + "Y(Experimental)" + blanks(20) + "Y(Ajustada)" + blanks(20) + "Diferencia" +
                kCrLf);
  const std::string gap = blanks(25);
  std::string block;
  block.reserve(kTableBlock + 256);
  ModelByAge fitted(b);
  // On a Failure the partly filled block is handed over before the rethrow, so the report holds
  // every row up to the failing one.
  try {
    for (int i = 1; i <= s.n_datos; ++i) {
      const double y = s.talla(i).num;
      const double f = fitted(s.edad(i).num);
      const double d = checked(y - f);
      block += kCrLf;
      append_fixed4(block, y);
      block += gap;
      append_fixed4(block, f);
      block += gap;
      append_fixed4(block, d);
      block += kCrLf;
      if (block.size() >= kTableBlock) {
        report.append(block);
        block.clear();
      }
    }
  } catch (const Failure&) {
    // The rows before the failing one stay in the report.
    if (!block.empty()) report.append(block);
    throw;
  }
  // The last block is shorter than kTableBlock and would otherwise be lost.
  if (!block.empty()) report.append(block);
}

namespace {

// The order is s2, the standard errors, grid 1, the covariances in grid 2, the correlations in
// grid 3, then the residual table or its check, then Q and R². Each cell is set as soon as it is
// computed. The covariance array c is 1-based, while the st arrays are 0-based.
EstadisticasAjuste resultados(const Workspace& s, const ResultadoMarquardt& fit, StatsView& view, ReportSink* report) {
  EstadisticasAjuste st;
  const auto& c = fit.c;  // 1-based
  // The divisor is the degrees of freedom N - NP. For example, SSQ = 12 with N = 7 gives s2 = 12 /
  // 4 = 3.
  st.s2 = div(fit.ssq, static_cast<double>(fit.n) - kNP);
  for (int i = 1; i <= kNP; ++i) st.se[i - 1] = sqrt_checked(checked(c[i][i] * st.s2));

  for (int i = 1; i <= kNP; ++i) {
    view.set_cell(1, i, 1, F(fit.b[i - 1]));
    view.set_cell(1, i, 2, F(st.se[i - 1]));
  }
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= i; ++j) {
      st.v[i - 1][j - 1] = checked(c[i][j] * st.s2);
      view.set_cell(2, i - 1, j - 1, F(st.v[i - 1][j - 1]));
    }
  }
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= i; ++j) {
      // r(i, j) = c(i, j) / sqrt(c(j, j) c(i, i)), so each diagonal element comes out as 1.
      st.r[i - 1][j - 1] = div(c[i][j], sqrt_checked(checked(c[j][j] * c[i][i])));
      view.set_cell(3, i - 1, j - 1, F(st.r[i - 1][j - 1]));
    }
  }

  // A null report is how calcular_resultados asks for the check without the table text.
  if (report != nullptr) {
    tabla_residuos(s, fit.b, *report);
  } else {
    check_residuals(s, fit.b);
  }

  // Q over every observation, repetitions included, in order; no weights.
  RowSum q(fit.n);
  // An observation with zero copies adds nothing. Every other one adds its model value squared
  // copias times, through RowSum, in observation order.
  for (const Observacion& o : fit.obs) {
    if (o.copias == 0) continue;
    const double m = modelo(o.x, fit.b);
    q.add(checked(m * m), o.copias);
  }
  st.q = checked(q.value());
  // The uncentred R² is 1 - SSQ / (SSQ + Q). For example, SSQ = 2 and Q = 98 give 0.98.
  st.r2 = checked(1.0 - div(fit.ssq, checked(fit.ssq + st.q)));
  view.set_r2(text15(st.r2));
  return st;
}

}  // namespace

EstadisticasAjuste escribir_resultados(const Workspace& s, const ResultadoMarquardt& fit, StatsView& view,
                                       ReportSink& report) {
  return resultados(s, fit, view, &report);
}

EstadisticasAjuste calcular_resultados(const Workspace& s, const ResultadoMarquardt& fit, StatsView& view) {
  return resultados(s, fit, view, nullptr);
}

// The mean and total are both weighted by copias. The result is empty when nothing is counted,
// when all lengths are equal (total 0), or when total or R² is not finite. For example, lengths 10
// and 20 once each give mean 15 and total 50; SSQ = 5 then gives 0.9.
std::optional<double> r2_centrada(const ResultadoMarquardt& fit) {
  double n = 0.0, sum = 0.0;
  for (const Observacion& o : fit.obs) {
    n += static_cast<double>(o.copias);
    sum += static_cast<double>(o.copias) * o.y;
  }
  if (!(n > 0.0)) return std::nullopt;
  const double mean = sum / n;
  double total = 0.0;
  for (const Observacion& o : fit.obs) total += static_cast<double>(o.copias) * ((o.y - mean) * (o.y - mean));
  if (!(total > 0.0) || !std::isfinite(total)) return std::nullopt;
  const double r2 = 1.0 - fit.ssq / total;
  if (!std::isfinite(r2)) return std::nullopt;
  return r2;
}

std::string r2_centrada_text(const ResultadoMarquardt& fit) {
  const std::optional<double> r2 = r2_centrada(fit);
  // An empty result is given a fixed explanation rather than a number.
  return r2 ? text15(*r2) : "no definida (todas las tallas son iguales)";
}

}  // namespace nalvi
