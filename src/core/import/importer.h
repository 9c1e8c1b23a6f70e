// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/state.h"

// Reading a table that "Abrir..." refuses: a spreadsheet export with a header,
// tabs, semicolons, blanks or a decimal comma. The settings are detected, the
// user may change them, and the rows end in the very loading steps of
// "Abrir..." (load_records), so the loaded state is the same.
namespace nalvi {

enum class Separator { Comma, Semicolon, Tab, Spaces };
enum class Encoding { Utf8, Latin1 };

struct ImportSettings {
  Separator separator = Separator::Comma;
  bool decimal_comma = false;
  int header_lines = 0;  // lines skipped at the top of the file
  Encoding encoding = Encoding::Utf8;
  int age_column = 1;        // 1-based
  int length_column = 2;     // 1-based
  int frequency_column = 0;  // 1-based, 0 = no frequency column
  int group_column = 0;      // 1-based, 0 = no group column
  // Rows kept: only those whose field in `column` (1-based) equals `value`,
  // for every filter (blanks around both ignored).
  struct Filter {
    int column = 0;
    std::string value;
    bool operator==(const Filter&) const = default;
  };
  std::vector<Filter> filters;
  bool operator==(const ImportSettings&) const = default;
};

// The settings as a short text to store (with a recent file), and back;
// nullopt when the text is not one.
std::string settings_key(const ImportSettings& settings);
std::optional<ImportSettings> settings_from_key(std::string_view key);

// The settings in one line, as a load through the importer says them:
// "separador «;», coma decimal, 1 línea de encabezado, columnas 3,4".
std::string settings_text(const ImportSettings& settings);

// One readable row of the chosen columns, with the file line it came from.
struct ImportedRow {
  long line = 0;
  Value age;
  Value length;
  Value frequency;
  std::string group;  // the group column's text ("" without one)
  // Age or length missing (blank or a missing mark): left out when loaded.
  bool omitted() const { return age.blank || length.blank; }
};

// The start of the table as it will be read.
struct PreviewRow {
  long line = 0;
  std::vector<std::string> fields;  // every field of the line, as split
  bool readable = true;
  bool filtered_out = false;       // not kept by the filters (not read)
  std::optional<ImportedRow> row;  // the values read, when readable
  bool omitted() const { return row && row->omitted(); }
};

struct ImportPreview {
  std::vector<std::string> header;  // names of the last header line, split (may be empty)
  int columns = 0;                  // most fields on one data line
  std::vector<PreviewRow> rows;     // the first data lines
  long data_rows = 0;               // data lines in the whole file
  long bad_rows = 0;                // data lines that cannot be read
  long omitted_rows = 0;            // rows without age or length, left out
  long filtered_rows = 0;           // data lines the filters leave out
  std::string problem;              // the first problem in the file (line number included), or ""
};

// The file's bytes, as they are (at most 64 MB). Throws Failure when it cannot
// be read, and for a UTF-16 file.
std::string read_import_file(const std::string& path);

// The settings proposed for these bytes. A first line is a header only when
// none of its fields in the number columns reads as a number; a column whose
// header names a group (sexo, grupo, zona, área, año, estrato, especie, ...)
// becomes the group column.
ImportSettings detect_settings(std::string_view bytes);

// The column whose header is `name` (any case; or a 1-based number as text),
// 0 when none is. Uses the header line of `settings`.
int column_of(std::string_view bytes, const ImportSettings& settings, std::string_view name);

// Why these settings cannot be used at all ("" when they can): a comma
// separator with a decimal comma, a column chosen twice, a column below 1.
std::string settings_problem(const ImportSettings& settings);

// The first `max_rows` data lines as read, and the first problem of the whole file.
ImportPreview preview_import(std::string_view bytes, const ImportSettings& settings, std::size_t max_rows);

// Every data line kept by the filters as rows (rows without age or length
// included, marked). Throws Failure with the first problem.
std::vector<ImportedRow> import_rows(std::string_view bytes, const ImportSettings& settings);

// Loads the rows into the state exactly as a completed "Abrir..." does: three
// columns when a frequency column is chosen, two otherwise; rows without age
// or length left out (s.omitidas), each row's group kept. Throws Failure
// (nothing changed) when a row cannot be read.
LoadResult import_into(Workspace& s, std::string_view bytes, const ImportSettings& settings);

// The rows as the plain text "Abrir..." reads: comma-separated, point decimals,
// shortest text that reads back as the same number, a blank as an empty field.
std::string plain_text(const std::vector<ImportedRow>& rows, bool with_frequency);

// A table whose columns are not ages and lengths (tag-recapture records, for
// one), split as these settings split it: the names of the header's last line
// and every data line's fields, for the caller to read.
struct SplitLine {
  long line = 0;
  std::vector<std::string> fields;
};
struct SplitTable {
  std::vector<std::string> header;
  std::vector<SplitLine> lines;
};
SplitTable split_table(std::string_view bytes, const ImportSettings& settings);

// A whole field as a number with the chosen decimal separator, as the
// importer reads one; nothing when it is not a number.
std::optional<double> import_number(std::string_view field, bool decimal_comma);

}  // namespace nalvi
