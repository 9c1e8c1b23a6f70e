// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "core/export/results_csv.h"
#include "ui/copy_table.h"

class QAction;
class QTableView;
class QWidget;

namespace nalvi {

class Platform;

// The filters of "Guardar resultados...": the first (semicolons, for a
// spreadsheet set to Spanish) is the default.
inline constexpr const char* kCsvSemicolonFilter = "CSV separado por punto y coma (*.csv)";
inline constexpr const char* kCsvCommaFilter = "CSV separado por comas (*.csv)";
// Semicolons and decimal commas, as nalvi-cli's --csv-excel writes.
inline constexpr const char* kCsvSpreadsheetFilter = "CSV para hoja de cálculo en español (; y coma decimal) (*.csv)";

// Asks for a path with the three CSV filters and writes csv_text(separator),
// the separator being the chosen filter's (the third: csv_text(',') with
// semicolons and decimal commas); a bare name gets ".csv". Cancel
// does nothing; a failure throws (Failure, in Spanish). True once written.
bool save_csv_dialog(Platform& platform, QWidget* owner, const std::function<std::string(char)>& csv_text);

// Asks for a path and writes the table as CSV with the separator of the chosen
// filter; cancel does nothing; a failure is reported in a message box.
void save_results_dialog(Platform& platform, QWidget* owner, const ResultsTable& table);

// Asks for a path and writes `text` as a UTF-8 text file.
void save_report_dialog(Platform& platform, QWidget* owner, const QString& text);

// Adds "Guardar resultados..." to the context menu of `area` (its own
// actions menu) and returns the action, disabled until there are results.
QAction* add_save_results_action(QWidget* area);

// The selected cells as tab-separated lines (rows by line break), empty cells
// kept; with the header texts first when whole columns are selected and the
// table shows its column header.
QString selected_cells_text(const QTableView* table, bool decimal_comma = locale_decimal_comma());

// Ctrl+C on the table copies selected_cells_text to the clipboard.
void install_cell_copy(QTableView* table);

}  // namespace nalvi
