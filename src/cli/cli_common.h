// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/data/state.h"
#include "core/export/results_csv.h"
#include "core/import/importer.h"
#include "core/charts/canvas.h"
#include "core/models/growth_curve.h"
#include "cli/commands.h"

namespace nalvi::cli {

// Reads the import options of this command line (--separador, --decimal,
// --encabezado, --columnas, --codificacion) into args.import, and checks the
// output options (--escala). Returns the usage problem, or "".
std::string configure_options(Args& args);

// Loads ARCHIVO exactly as "Abrir..." does, or through the importer when the
// command line gave import options, --grupo or --filtro. A file that the plain
// reader refuses but the importer's detection reads is read with the detected
// settings, said in one line on `err`. Rows left out for a missing age or
// length are said in one line on `err` (a warning). On the short-file warning
// or a failure, writes the message box text as one line to `err` and returns
// false.
bool load_data(Workspace& s, const std::string& path, const Args& args, std::ostream& err);
bool load_data(Workspace& s, const std::string& path, const std::optional<ImportOverrides>& import, std::ostream& err);

// A warning of a run that still did its job: one line on `err`, counted for
// --estricto.
void warn(const Args& args, std::ostream& err, const std::string& text);

// "omitidas": the lines of the rows left out by the load, for every --json.
std::string omitted_json(const Workspace& s);

// The rows of ARCHIVO through the importer (detected settings changed by
// `import`); `with_frequency` says whether a frequency column was read.
// Throws Failure.
std::vector<ImportedRow> import_data_rows(const std::string& path, const std::optional<ImportOverrides>& import,
                                          bool& with_frequency);

// The importer's settings for these bytes, changed by `import`.
ImportSettings import_settings(std::string_view bytes, const std::optional<ImportOverrides>& import);

// --png (at --escala) and --svg of a verb that draws. Throws Failure.
void save_chart_options(const Args& args, const ChartRecipe& draw, int width, int height);

// Writes a picture's bytes to `path` as every output is written. Throws Failure.
void save_picture(const std::string& path, const std::string& bytes);

// --csv of a verb that computes, separated by commas, and --csv-excel, the
// same separated by semicolons with a decimal comma. Throws Failure.
void save_csv_option(const Args& args, const ResultsTable& table);

// The same for a verb's own CSV text, written with commas and points.
void save_csv_text(const Args& args, const std::string& comma_csv);

// Writes the one-line message of a rejected command (exit status 1).
int reject(std::ostream& err, const std::string& message);

// Flushes `out` and checks that everything written to it arrived: a full disk
// or a closed standard output turns `status` into a rejection (exit 1) with
// its reason on `err`, so that a lost result is never reported as success.
int finish_output(int status, std::ostream& out, std::ostream& err);

// "Valor no válido para OPTION: "TEXT"".
std::string refused(const std::string& option, const std::string& text);
// The comma-separated items of `text`.
std::vector<std::string> split(const std::string& text);
// --l0 and --edades-francis into `settings`; the refusal text, or "".
std::string read_curve_settings(const Args& args, models::CurveSettings& settings);

}  // namespace nalvi::cli
