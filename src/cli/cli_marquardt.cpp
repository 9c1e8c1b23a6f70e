// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli marquardt: what "Realizar" of the non-linear window does.
#include <array>
#include <exception>
#include <string>
#include <vector>

#include "core/data/numtext.h"
#include "core/charts/growth_chart.h"
#include "cli/cli_checks.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/drawing.h"
#include "cli/json.h"
#include "core/nonlinear/fit_statistics.h"
#include "core/nonlinear/fit_verdict.h"
#include "core/nonlinear/marquardt.h"

namespace nalvi::cli {
namespace {

// The three grids and R-squared as the window shows them.
class Cells : public StatsView {
 public:
  Cells() {
    grid1[0][1] = "Parámetros";
    grid1[0][2] = "Error Estandar";
    grid1[1][0] = "L_inf";
    grid1[2][0] = "k";
    grid1[3][0] = "t0";
  }
  void set_cell(int grid, int row, int col, const std::string& text) override {
    if (grid == 1) grid1[row][col] = text;
    if (grid == 2) grid2[row][col] = text;
    if (grid == 3) grid3[row][col] = text;
  }
  void set_r2(const std::string& text) override { r2 = text; }

  std::array<std::array<std::string, 3>, 4> grid1;
  std::array<std::array<std::string, 3>, 3> grid2;
  std::array<std::array<std::string, 3>, 3> grid3;
  std::string r2;
};

// Rows of cells joined by tabs; the empty cells above the diagonal are left out.
std::string lower_triangle(const std::array<std::array<std::string, 3>, 3>& g) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) out += (j ? "\t" : "") + g[i][j];
    out += "\n";
  }
  return out;
}

// Hands the report straight to the output: the residual table arrives in
// large blocks, and is never held whole.
class OutputSink : public ReportSink {
 public:
  explicit OutputSink(std::ostream& out) : out_(out) {}
  void append(const std::string& text) override { out_.write(text.data(), static_cast<std::streamsize>(text.size())); }

 private:
  std::ostream& out_;
};

// What follows the report: the three grids and R-squared.
std::string grids_text(const Cells& cells, const std::string& r2_centred) {
  std::string out = "Estimación de Parámetros\n";
  for (const auto& row : cells.grid1) out += row[0] + "\t" + row[1] + "\t" + row[2] + "\n";
  out += "Matriz de Varianza-Covarianza\n" + lower_triangle(cells.grid2);
  out += "Matriz de Correlaciones\n" + lower_triangle(cells.grid3);
  out += "R-Cuadrada: " + cells.r2 + "\n";
  out += "R-Cuadrada centrada: " + r2_centred + "\n";
  return out;
}

std::string json_matrix(const std::array<std::array<double, kNP>, kNP>& m) {
  std::vector<std::string> rows;
  for (int i = 0; i < kNP; ++i) {
    std::vector<std::string> row;
    for (int j = 0; j <= i; ++j) row.push_back(json::num(m[i][j]));
    rows.push_back(json::array(row));
  }
  return json::array(rows);
}

std::string json_cells(const std::array<std::array<std::string, 3>, 3>& g) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> row;
    for (int j = 0; j <= i; ++j) row.push_back(json::str(g[i][j]));
    rows.push_back(json::array(row));
  }
  return json::array(rows);
}

std::string json_output(const Workspace& s, bool weighted, const ResultadoMarquardt& fit, const EstadisticasAjuste& st,
                        const Cells& cells, const std::string& report, const std::vector<std::string>& warnings) {
  std::vector<std::string> se;
  for (double v : st.se) se.push_back(json::num(v));
  std::vector<std::string> params;
  for (int i = 1; i <= 3; ++i) {
    params.push_back(
        json::array({json::str(cells.grid1[i][0]), json::str(cells.grid1[i][1]), json::str(cells.grid1[i][2])}));
  }
  json::Object celdas;
  celdas.add("parametros", json::array(params))
      .add("varcov", json_cells(cells.grid2))
      .add("correlacion", json_cells(cells.grid3));
  json::Object o;
  o.add("modo", json::str(weighted ? "ponderado" : "no ponderado"))
      .add("n", std::to_string(fit.n))
      .add("linf", json::num(fit.b[0]))
      .add("k", json::num(fit.b[1]))
      .add("t0", json::num(fit.b[2]))
      .add("ssq", json::num(fit.ssq))
      .add("error_estandar", json::array(se))
      .add("varcov", json_matrix(st.v))
      .add("correlacion", json_matrix(st.r))
      .add("r2", json::num(st.r2))
      .add("r2_texto", json::str(cells.r2))
      .add("r2_centrado", json::num_or_null(r2_centrada(fit)))
      .add("celdas", celdas.text())
      .add("informe", json::str(report));
  std::vector<std::string> avisos;
  for (const std::string& w : warnings) avisos.push_back(json::str(w));
  o.add("convergencia", json::str(fit.interrumpido ? "interrumpido" : "si")).add("avisos", json::array(avisos));
  o.add("omitidas", omitted_json(s));
  return o.text() + "\n";
}

}  // namespace

int cmd_marquardt(const Args& args, std::ostream& out, std::ostream& err) {
  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;
  const bool weighted = args.has("--ponderado");
  if (weighted && s.n_frec == 0) {
    return reject(err, "Los datos no tienen frecuencias: --ponderado necesita un archivo de tres columnas.");
  }
  if (weighted) {
    if (const auto problem = weighted_problem(s)) return reject(err, *problem);
  }
  // Read as the window reads its boxes, whose defaults are these texts.
  std::string initial[3] = {"500", "1", "0.1"};
  if (args.has("--iniciales")) {
    for (int i = 0; i < 3; ++i) initial[i] = args.value("--iniciales", static_cast<std::size_t>(i));
  }

  StringSink report;
  Cells cells;
  try {
    const Params b0 = read_initial_values(initial[0], initial[1], initial[2]);
    const ResultadoMarquardt fit =
        ajuste_marquardt(s, weighted ? Modo::Ponderado : Modo::NoPonderado, b0[0], b0[1], b0[2], report);
    // Every check before the first byte out: the report is written whole or
    // not at all, and its residual table only once it is known to hold.
    const EstadisticasAjuste st = calcular_resultados(s, fit, cells);
    if (args.has("--csv")) {
      save_csv_option(
          args, marquardt_results(s, fit, st, {cells.grid1[1][1], cells.grid1[2][1], cells.grid1[3][1]}, cells.r2));
    }
    const std::vector<std::string> warnings = fit_warnings(fit);
    if (args.json) {
      tabla_residuos(s, fit.b, report);
      out << json_output(s, weighted, fit, st, cells, report.text(), warnings);
    } else {
      OutputSink output(out);
      output.append(report.text());
      tabla_residuos(s, fit.b, output);
      out << grids_text(cells, r2_centrada_text(fit));
    }
    out.flush();
    // The fit stands; the warnings follow it, as the window's box does.
    for (const std::string& w : warnings) warn(args, err, w);
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
  if (args.has("--bmp") || args.has("--png") || args.has("--svg")) {
    // The chart of "Gráfico": the estimates as the grid shows them. Only the
    // chart can fail here; the results above are already out.
    try {
      const ChartRecipe chart = [&](Canvas& c) {
        draw_growth_chart(c, s, Val(cells.grid1[1][1]), Val(cells.grid1[2][1]), Val(cells.grid1[3][1]));
      };
      if (args.has("--bmp")) {
        save_picture(args.value("--bmp"), bmp_bytes(chart, kGrowthChartWidth, kGrowthChartHeight));
      }
      save_chart_options(args, chart, kGrowthChartWidth, kGrowthChartHeight);
    } catch (const std::exception& e) {
      return reject(err, e.what());
    }
  }
  return kOk;
}

}  // namespace nalvi::cli
