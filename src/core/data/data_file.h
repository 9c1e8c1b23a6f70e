// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/data/state.h"

namespace nalvi {

// Texts of the open dialog and of the short-file warning.
inline constexpr const char* kOpenTitle = "Abrir";
inline constexpr const char* kFilterCsv = "Archivos CSV(*.csv)";
inline constexpr const char* kFilterTxt = "Archivos de Texto(*.txt)";
inline constexpr const char* kTooFewText = "No hay datos suficientes";
inline constexpr const char* kTooFewCaption = "Archivo de datos";

enum class LoadResult { Loaded, TooFew };

// Reads the data file at `path` into the state (everything after the open
// dialog returned a name): n_datos set to 0, check pass, layout decision,
// reading, sort. A record whose age or length is blank or a missing mark
// (is_missing_mark) is left out and its line kept in s.omitidas; a blank
// frequency counts as 0; a negative length or frequency is refused naming its
// line. TooFew means fewer than 3 records kept: n_datos and n_frec are 0
// and the arrays unchanged. Throws Failure on any error, leaving n_datos and
// n_frec at 0 and the arrays as they were.
//
// Fields end at a comma or a line end (LF, CR LF, LF CR or CR alone); blanks
// around a field are ignored; an empty field is blank; a field in double quotes
// is read without them. Empty lines anywhere add no field and do not count in
// the layout. A file whose non-empty lines all hold 2 fields, or all 3, has that
// many columns; otherwise a multiple of 3 fields is read as records of three,
// any other even count as records of two, and an odd count is a failure that
// names the lines where the number of fields per line changes. At most 2^31 - 1
// fields of at most 1024 characters each. Only a regular file is read (a
// folder, device or FIFO is refused); a UTF-16 file is refused, naming its
// encoding. The file is remembered as data, so no output may replace it.
LoadResult load_data_file(Workspace& s, const std::string& path);

// The whole content of a data file, opened as load_data_file opens it (only a
// regular file, remembered as data so no output may replace it). Throws
// Failure on a read error, and for a file over `limit` bytes.
std::string read_data_bytes(const std::string& path, std::size_t limit);

// The steps of load_data_file after reading, for values that were read
// another way (the importer): `fields` holds records of `columns` (2 or 3)
// values, age first; `lines` the file line of each record (for messages);
// `group` each record's index into `group_names` (both empty without groups).
// Leaves out records without age or length, refuses negative lengths and
// frequencies, sets the arrays, n_datos, n_frec and sorts by age. `fields`
// and `lines` are taken so that they are freed before the sort.
LoadResult load_records(Workspace& s, std::vector<Value> fields, int columns, std::vector<long> lines = {},
                        const std::vector<std::uint32_t>& group = {}, std::vector<std::string> group_names = {});

// A field that marks a missing value: NA, NaN, N/A, "-" or "." alone (any case).
bool is_missing_mark(std::string_view text);

// What the last load left out or counted as 0, as the one message the load
// shows ("Se omitieron 3 filas sin edad o sin talla (líneas 12, 40, 41)."),
// or "" when nothing was.
std::string omitted_rows_text(const Workspace& s);

// Line numbers as a message lists them: the first `shown`, then "...".
std::string line_list(const std::vector<long>& lines, std::size_t shown);

// The one message of a load that left out the rows at `lines` for lacking
// something ("sin edad o sin talla") and took `zeroed` missing values of
// `zeroed_field` as 0; "" when neither happened.
std::string omitted_lines_text(const std::vector<long>& lines, const std::string& lacking, int zeroed,
                               const std::string& zeroed_field);

// A field as failure messages quote it: in double quotes, control characters
// as '?', cut after 40 bytes (without splitting a UTF-8 sequence) with "...".
std::string quoted_field(std::string_view text);

// Exchange sorts of rows 1..n_datos by age (frecuencia moved too by the
// second), with exactly the permutation of the plain double loop (see
// app/exchange_sort.h). A blank age counts as 0.
void ordenar_edad_talla(Workspace& s);
void ordenar_edad_talla_frec(Workspace& s);

}  // namespace nalvi
