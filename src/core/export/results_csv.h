// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/data/state.h"
#include "core/nonlinear/fit_statistics.h"
#include "core/nonlinear/marquardt.h"

// Results as a CSV table that a spreadsheet opens: the windows' "Guardar
// resultados..." and nalvi-cli's --csv write the same text.
namespace nalvi {

// One result: the window's label, a short key (nalvi-cli's JSON name), the
// number, its standard error when there is one, and the text as shown.
struct ResultValue {
  std::string name;
  std::string key;
  double value = 0.0;
  std::optional<double> standard_error;
  std::string text;
};

// A symmetric matrix given by its lower triangle, rows and columns named.
struct ResultMatrix {
  std::string name;
  std::vector<std::string> labels;
  std::vector<std::vector<double>> lower;  // row i holds columns 0..i
};

struct ResultsTable {
  std::vector<ResultValue> values;
  std::vector<ResultMatrix> matrices;
  // Residuals of a fit: age, length, frequency (when the data have one),
  // fitted length and residual, one row per loaded observation.
  bool has_residuals = false;
  bool residuals_with_frequency = false;
  std::vector<std::vector<double>> residuals;
};

// The five (Beverton-Holt: six) values of a linear method window after
// "Realizar", labelled and rounded as its boxes show them. `linf_text` is
// Beverton-Holt's L_inf box, used as typed.
std::vector<ResultValue> linear_result_values(const Workspace& s, bool beverton_holt, double t0,
                                              const std::string& linf_text);

// The non-linear fit: parameters with standard errors and the texts of the
// grid, SSQ, N and R-squared, the variance-covariance and correlation
// matrices, and the residual table at the estimated parameters.
ResultsTable marquardt_results(const Workspace& s, const ResultadoMarquardt& fit, const EstadisticasAjuste& st,
                               const std::vector<std::string>& parameter_texts, const std::string& r2_text);

// The CSV text, UTF-8: sections separated by an empty line, each with its own
// header line; numbers in full precision (the shortest text that reads back
// as the same double) with a point; fields holding the separator, a quote or
// a line break in double quotes. Lines end in CR LF, as spreadsheets write.
std::string results_csv(const ResultsTable& table, char separator);

// A CSV text written with commas and decimal points (as results_csv(.., ','))
// rewritten for a spreadsheet in a Spanish locale: fields separated by ';' and
// every field that is a number in the point notation given a decimal comma.
// Quoted fields stay text; quotes are added where a field holds a ';'.
std::string spreadsheet_csv(const std::string& comma_csv);

// A field that is a number in the point notation with a decimal comma
// instead; any other text as it is.
std::string decimal_comma_field(const std::string& field);

}  // namespace nalvi
