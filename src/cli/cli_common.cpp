// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_common.h"

#include <cerrno>
#include <charconv>
#include <new>
#include <optional>
#include <sstream>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "core/import/importer.h"
#include "cli/commands.h"
#include "cli/cli_plot_export.h"
#include "cli/drawing.h"

namespace nalvi::cli {
namespace {

// std::from_chars must consume the whole text, so "3x", "" and values beyond int's range all give
// nothing, as does a number below lowest. For example, whole("0", 1) gives nothing, and whole("2",
// 1) gives 2.
std::optional<int> whole(const std::string& text, int lowest) {
  int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < lowest) return std::nullopt;
  return v;
}

// Starts from the settings detected in the bytes, then lets each option the user gave replace its
// detected counterpart.
ImportSettings settings_for(std::string_view bytes, const ImportOverrides& o) {
  ImportSettings st = detect_settings(bytes);
  if (o.separator) st.separator = *o.separator;
  if (o.decimal_comma) st.decimal_comma = *o.decimal_comma;
  // A comma separator rules out the detected decimal comma (the user said so).
  if (o.separator == Separator::Comma && !o.decimal_comma) st.decimal_comma = false;
  if (o.header_lines) st.header_lines = *o.header_lines;
  if (o.encoding) st.encoding = *o.encoding;
  // With two columns, frequency_column is 0, which import_data_rows reads as no frequency column.
  if (o.columns) {
    st.age_column = (*o.columns)[0];
    st.length_column = (*o.columns)[1];
    st.frequency_column = o.columns->size() == 3 ? (*o.columns)[2] : 0;
  }
  return st;
}

}  // namespace

// Parses the import and scale options. It returns an empty string on success, or the message for
// the first bad option. Options that pass are stored in args.import.
std::string configure_options(Args& args) {
  // Clearing first keeps overrides from an earlier call from surviving when this call sets none.
  args.import.reset();
  ImportOverrides o;
  bool any = false;
  if (args.has("--separador")) {
    const std::string v = args.value("--separador");
    if (v == "coma") o.separator = Separator::Comma;
    else if (v == "punto-y-coma") o.separator = Separator::Semicolon;
    else if (v == "tab") o.separator = Separator::Tab;
    else if (v == "espacio") o.separator = Separator::Spaces;
    else return "--separador debe ser coma, punto-y-coma, tab o espacio: " + v;
    any = true;
  }
  if (args.has("--decimal")) {
    const std::string v = args.value("--decimal");
    if (v != "punto" && v != "coma") return "--decimal debe ser punto o coma: " + v;
    o.decimal_comma = v == "coma";
    any = true;
  }
  if (args.has("--encabezado")) {
    const auto n = whole(args.value("--encabezado"), 0);
    if (!n) return "--encabezado debe ser un número entero de líneas: " + args.value("--encabezado");
    o.header_lines = *n;
    any = true;
  }
  if (args.has("--codificacion")) {
    const std::string v = args.value("--codificacion");
    if (v == "utf-8" || v == "UTF-8") o.encoding = Encoding::Utf8;
    else if (v == "latin-1" || v == "Latin-1") o.encoding = Encoding::Latin1;
    else return "--codificacion debe ser utf-8 o latin-1: " + v;
    any = true;
  }
  if (args.has("--columnas")) {
    const std::string v = args.value("--columnas");
    std::vector<int> cols;
    std::size_t start = 0;
    // Splits the value at each comma, and each piece must be a column number from 1. For example,
    // "2,3" gives {2, 3}. "2,,3" and a trailing comma give an empty piece and are refused.
    for (;;) {
      const std::size_t comma = v.find(',', start);
      const auto n = whole(v.substr(start, comma == std::string::npos ? std::string::npos : comma - start), 1);
      if (!n) return "--columnas debe ser EDAD,TALLA[,FRECUENCIA] con números de columna desde 1: " + v;
      cols.push_back(*n);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (cols.size() != 2 && cols.size() != 3) {
      return "--columnas debe ser EDAD,TALLA[,FRECUENCIA] con números de columna desde 1: " + v;
    }
    o.columns = cols;
    any = true;
  }
  // importar always carries overrides, even empty ones. Other commands carry them only when some
  // import option was given, which sends loading through the importer.
  if (any || args.command == "importar") args.import = o;
  // --escala is only checked here. Its value is read again where it is used.
  if (args.has("--escala")) {
    const std::string v = args.value("--escala");
    if (v != "1" && v != "2" && v != "4") return "--escala debe ser 1, 2 o 4: " + v;
  }
  return {};
}

// Reports through with_frequency whether the settings that were used include a frequency column.
std::vector<ImportedRow> import_data_rows(const std::string& path, const std::optional<ImportOverrides>& import,
                                          bool& with_frequency) {
  const std::string bytes = read_import_file(path);
  const ImportSettings st = settings_for(bytes, import.value_or(ImportOverrides{}));
  with_frequency = st.frequency_column > 0;
  return import_rows(bytes, st);
}

ImportSettings import_settings(std::string_view bytes, const std::optional<ImportOverrides>& import) {
  return settings_for(bytes, import.value_or(ImportOverrides{}));
}

void save_picture(const std::string& path, const std::string& bytes) { write_output_file(path, bytes, "la imagen"); }

// The PNG uses scale 1 when png_scale yields nothing.
void save_chart_options(const Args& args, const ChartRecipe& draw, int width, int height) {
  if (args.has("--png")) {
    save_picture(args.value("--png"), png_bytes(draw, width, height, png_scale(args).value_or(1)));
  }
  if (args.has("--svg")) save_picture(args.value("--svg"), svg_bytes(draw, width, height));
}

void save_csv_option(const Args& args, const ResultsTable& table) {
  if (args.has("--csv") || args.has("--csv-excel")) save_csv_text(args, results_csv(table, ','));
}

// The spreadsheet variant is derived from the same comma-separated text, so both files hold the
// same table.
void save_csv_text(const Args& args, const std::string& comma_csv) {
  if (args.has("--csv")) write_output_file(args.value("--csv"), comma_csv, "los resultados");
  if (args.has("--csv-excel")) {
    write_output_file(args.value("--csv-excel"), spreadsheet_csv(comma_csv), "los resultados");
  }
}

// Newlines become spaces so the message stays on one line of err. Returning kRejected lets callers
// write "return reject(...)".
int reject(std::ostream& err, const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  err << line << "\n";
  return kRejected;
}

int finish_output(int status, std::ostream& out, std::ostream& err) {
  // errno is cleared first so that a value left by earlier calls is not reported as the reason for
  // this flush failing.
  errno = 0;
  out.flush();
  if (out) return status;
  const int e = errno;
  return reject(err, "No se pudo escribir la salida: " +
                         (e == 0 ? std::string("no se pudo escribir el archivo") : io_error_reason(e)) + ".");
}

namespace {

// --grupo and --filtro resolved against the file's header (a name) or taken
// as column numbers. Throws Failure naming what is not a column.
void apply_groups(std::string_view bytes, const Args& args, ImportSettings& st) {
  // column_of gives 0 for a name or number that is not a column, and that case is refused.
  if (args.has("--grupo")) {
    const std::string& name = args.value("--grupo");
    st.group_column = column_of(bytes, st, name);
    if (st.group_column == 0) {
      throw Failure("--grupo: el archivo no tiene una columna \"" + name +
                    "\" (dé su nombre en el encabezado o su número).");
    }
  }
  if (args.has("--filtro")) {
    for (const std::string& f : args.options.at("--filtro")) {
      const std::size_t eq = f.find('=');
      // The filter is split at its first '=', so the value may itself contain '='. Text with no
      // '=' gets column 0 and is refused before substr is reached.
      const int column = eq == std::string::npos ? 0 : column_of(bytes, st, f.substr(0, eq));
      if (column == 0) {
        throw Failure("--filtro: \"" + f + "\" no es COLUMNA=VALOR con una columna del archivo.");
      }
      st.filters.push_back({column, f.substr(eq + 1)});
    }
  }
}

// Import overrides, or --grupo or --filtro, send the file through the importer. Otherwise the
// plain reader runs, and the importer's own detection is tried only when the plain reader refuses
// the file.
bool load_impl(Workspace& s, const std::string& path, const std::optional<ImportOverrides>& import, const Args* args,
               std::ostream& err) {
  try {
    const bool grouped = args != nullptr && (args->has("--grupo") || args->has("--filtro"));
    LoadResult result;
    std::string note;
    if (import || grouped) {
      const std::string bytes = read_import_file(path);
      ImportSettings st = settings_for(bytes, import.value_or(ImportOverrides{}));
      if (grouped) apply_groups(bytes, *args, st);
      result = import_into(s, bytes, st);
      if (st.header_lines > 0) note = "Leído con el importador: " + settings_text(st) + ".";
    } else {
      try {
        result = load_data_file(s, path);
      } catch (const Failure& plain) {
        // What the plain reader refuses, the importer's detection may read
        // (a header, ';', tabs, a decimal comma, more columns).
        std::optional<ImportSettings> detected;
        // The detected read goes into a separate workspace and is moved into s only when it loads.
        // A failed attempt therefore leaves s as it was.
        try {
          const std::string bytes = read_import_file(path);
          const ImportSettings st = detect_settings(bytes);
          Workspace read;
          if (import_into(read, bytes, st) == LoadResult::Loaded) {
            s.take_observations(std::move(read));
            detected = st;
          }
        } catch (const Failure&) {
        }
        // When detection also fails, the plain reader's own Failure is rethrown, so its message is
        // the one the user reads.
        if (!detected) throw;
        result = LoadResult::Loaded;
        note = "Leído con el importador: " + settings_text(*detected) + ".";
      }
    }
    // Too few observations are refused with the shared kTooFewText message.
    if (result == LoadResult::TooFew) {
      reject(err, kTooFewText);
      return false;
    }
    if (!note.empty()) err << note << "\n";
    const std::string omitted = omitted_rows_text(s);
    if (!omitted.empty()) {
      // A warning is counted only for omitted rows with an Args to count on. The text is printed
      // in both cases.
      if (!s.omitidas.empty() && args != nullptr) {
        warn(*args, err, omitted);
      } else {
        err << omitted << "\n";
      }
    }
    return true;
  } catch (const Failure& f) {
    reject(err, f.what());
    return false;
  } catch (const std::bad_alloc&) {
    reject(err, "No hay memoria suficiente para leer el archivo de datos.");
    return false;
  }
}

}  // namespace

bool load_data(Workspace& s, const std::string& path, const Args& args, std::ostream& err) {
  return load_impl(s, path, args.import, &args, err);
}

// Without an Args there is no --grupo or --filtro and no warning count, so a null pointer is
// passed.
bool load_data(Workspace& s, const std::string& path, const std::optional<ImportOverrides>& import, std::ostream& err) {
  return load_impl(s, path, import, nullptr, err);
}

void warn(const Args& args, std::ostream& err, const std::string& text) {
  ++args.warnings;
  err << text << "\n";
}

// Lists the omitted row numbers as a JSON array, such as "[3, 7]". An empty list gives "[]".
std::string omitted_json(const Workspace& s) {
  std::string out = "[";
  for (std::size_t i = 0; i < s.omitidas.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(s.omitidas[i]);
  }
  return out + "]";
}

std::string refused(const std::string& option, const std::string& text) {
  return "Valor no válido para " + option + ": \"" + text + "\"";
}

// Splits at commas with std::getline. "a,b" gives {"a", "b"}, but a trailing comma adds no empty
// item, and empty text gives none.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(item);
  return out;
}

// Fills only the settings whose options are present. It returns an empty string on success or the
// refusal message.
std::string read_curve_settings(const Args& args, models::CurveSettings& settings) {
  if (args.has("--l0")) {
    const std::optional<double> v = typed_number(args.value("--l0"));
    if (!v) return refused("--l0", args.value("--l0"));
    settings.l0 = *v;
  }
  if (args.has("--edades-francis")) {
    const std::vector<std::string> parts = split(args.value("--edades-francis"));
    std::optional<double> a, b;
    if (parts.size() == 2) {
      a = typed_number(parts[0]);
      b = typed_number(parts[1]);
    }
    // --edades-francis needs exactly two numbers in increasing order. "2,8" sets t1 to 2 and t3 to
    // 8, while "8,2" or a single value is refused.
    if (!a || !b || !(*a < *b)) return refused("--edades-francis", args.value("--edades-francis"));
    settings.t1 = *a;
    settings.t3 = *b;
  }
  return {};
}

}  // namespace nalvi::cli
