#include "core/import/importer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "core/data/data_file.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

// The reader's limit on fields (a 16-bit counter).
constexpr std::size_t kMaxFields = 32767;
// Data lines looked at to propose the settings.
constexpr std::size_t kSampleLines = 50;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0x80;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The text as UTF-8, without a byte-order mark.
std::string decoded(std::string_view bytes, Encoding encoding) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (encoding == Encoding::Utf8) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

struct Line {
  long number = 0;
  std::string_view text;
};

// Lines ending at LF, CR LF or CR, numbered from 1.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  long number = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back({number++, text.substr(start, i - start)});
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back({number, text.substr(start)});
  return lines;
}

// Blank lines and comments (# first) hold no data.
bool holds_data(std::string_view line) {
  const std::string_view t = trimmed(line);
  return !t.empty() && t.front() != '#';
}

std::string_view unquoted(std::string_view field) {
  field = trimmed(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = trimmed(field.substr(1, field.size() - 2));
  return field;
}

// The fields of a line: runs of blanks separate them for Spaces; otherwise the
// separator character does, except inside double quotes.
std::vector<std::string> split_fields(std::string_view line, Separator separator) {
  std::vector<std::string> fields;
  if (separator == Separator::Spaces) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_blank(line[i])) ++i;
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      if (i > start) fields.emplace_back(unquoted(line.substr(start, i - start)));
    }
    return fields;
  }
  const char sep = separator == Separator::Comma ? ',' : separator == Separator::Semicolon ? ';' : '\t';
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (line[i] == sep && !quoted)) {
      fields.emplace_back(unquoted(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return fields;
}

enum class Parsed { Number, NotNumber, OutOfRange };

// A whole field as a number: optional sign, digits with one decimal separator
// (the chosen one only), optional exponent. Never the locale's rules.
Parsed parse_field(std::string_view field, bool decimal_comma, double& value) {
  std::string text(field);
  const char other = decimal_comma ? '.' : ',';
  if (text.find(other) != std::string::npos) return Parsed::NotNumber;
  if (decimal_comma) std::replace(text.begin(), text.end(), ',', '.');
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars would also take "inf" and "nan": a number starts with a digit or a point.
  if (i == text.size() || !(is_digit(text[i]) || text[i] == '.')) return Parsed::NotNumber;
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data() + i, end, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return Parsed::OutOfRange;
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return Parsed::NotNumber;
  value = negative ? -v : v;
  return Parsed::Number;
}

// Reads the chosen columns of one data line; on a problem returns its text.
std::string read_row(long line, const std::vector<std::string>& fields, const ImportSettings& st, ImportedRow& row) {
  row = ImportedRow{};
  row.line = line;
  const std::array<std::pair<int, Value*>, 3> wanted = {
      {{st.age_column, &row.age}, {st.length_column, &row.length}, {st.frequency_column, &row.frequency}}};
  for (const auto& [column, target] : wanted) {
    if (column < 1) continue;
    const std::string where = "En la línea " + std::to_string(line) + ", ";
    if (static_cast<std::size_t>(column) > fields.size()) {
      return where + "falta la columna " + std::to_string(column) + ": la línea tiene " +
             std::to_string(fields.size()) + (fields.size() == 1 ? " campo." : " campos.");
    }
    const std::string& text = fields[static_cast<std::size_t>(column - 1)];
    if (text.empty()) {
      *target = Value::Blank();
      continue;
    }
    double v = 0.0;
    switch (parse_field(text, st.decimal_comma, v)) {
      case Parsed::Number:
        *target = Value(v);
        break;
      case Parsed::OutOfRange:
        return where + "el número " + quoted_field(text) + " de la columna " + std::to_string(column) +
               " está fuera del intervalo admitido.";
      case Parsed::NotNumber: {
        std::string hint;
        if (!st.decimal_comma && text.find(',') != std::string::npos) hint = " ¿El separador decimal es la coma?";
        if (st.decimal_comma && text.find('.') != std::string::npos) hint = " El separador decimal elegido es la coma.";
        return where + "el campo " + quoted_field(text) + " de la columna " + std::to_string(column) +
               " no es un número." + hint;
      }
    }
  }
  return {};
}

// Calls `visit` with every data line after the header lines.
void for_each_data_line(std::string_view text, int header_lines,
                        const std::function<void(const Line&)>& visit) {
  for (const Line& l : split_lines(text)) {
    if (l.number > header_lines && holds_data(l.text)) visit(l);
  }
}

bool is_number_text(std::string_view field, bool decimal_comma) {
  double v = 0.0;
  return parse_field(field, decimal_comma, v) == Parsed::Number;
}

// A name in a header: its leading letters in lower case ("Talla (mm)" -> "talla").
std::string name_key(std::string_view name) {
  std::string key;
  for (char c : unquoted(name)) {
    if (!is_letter(c)) break;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

int column_named(const std::vector<std::string>& header, std::initializer_list<const char*> names) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string key = name_key(header[i]);
    for (const char* n : names) {
      if (key == n) return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

}  // namespace

std::string read_import_file(const std::string& path) {
  // A table of 32767 rows of a few columns is far below this; the bound keeps
  // an endless input from being read forever.
  return read_data_bytes(path, std::size_t{64} << 20);
}

ImportSettings detect_settings(std::string_view bytes) {
  ImportSettings st;
  st.encoding = valid_utf8(bytes) ? Encoding::Utf8 : Encoding::Latin1;
  const std::string text = decoded(bytes, st.encoding);
  std::vector<Line> sample;
  for (const Line& l : split_lines(text)) {
    if (holds_data(l.text) && sample.size() < kSampleLines + 1) sample.push_back(l);
  }
  if (sample.empty()) return st;
  // A first line with letters (other than in a number such as 1e5) is a header.
  std::optional<Line> header;
  for (const std::string& f : split_fields(sample.front().text, Separator::Spaces)) {
    if (std::any_of(f.begin(), f.end(), is_letter) && !is_number_text(f, false)) header = sample.front();
  }
  if (header) {
    st.header_lines = static_cast<int>(header->number);
    sample.erase(sample.begin());
  }
  if (sample.size() > kSampleLines) sample.pop_back();

  const auto all_have = [&](char c) {
    return !sample.empty() &&
           std::all_of(sample.begin(), sample.end(), [c](const Line& l) { return l.text.find(c) != std::string_view::npos; });
  };
  if (all_have('\t')) {
    st.separator = Separator::Tab;
  } else if (all_have(';')) {
    st.separator = Separator::Semicolon;
  } else if (all_have(',')) {
    // "4,5 120,3": blanks between numbers with a decimal comma.
    const bool spaced = std::all_of(sample.begin(), sample.end(), [](const Line& l) {
      const auto f = split_fields(l.text, Separator::Spaces);
      return f.size() >= 2 && std::all_of(f.begin(), f.end(), [](const std::string& x) {
               return x.front() != ',' && x.back() != ',' && is_number_text(x, true);
             });
    });
    st.separator = spaced ? Separator::Spaces : Separator::Comma;
    st.decimal_comma = spaced;
  } else {
    st.separator = Separator::Spaces;
  }
  std::size_t min_fields = SIZE_MAX;
  if (st.separator != Separator::Comma) {
    std::size_t commas = 0, points = 0;
    for (const Line& l : sample) {
      for (const std::string& f : split_fields(l.text, st.separator)) {
        if (f.find(',') != std::string::npos) ++commas;
        if (f.find('.') != std::string::npos) ++points;
      }
    }
    st.decimal_comma = commas > 0 && points == 0;
  }
  for (const Line& l : sample) min_fields = std::min(min_fields, split_fields(l.text, st.separator).size());

  std::vector<std::string> names;
  if (header) names = split_fields(header->text, st.separator);
  const int age = column_named(names, {"edad", "age", "otoage", "edades"});
  const int length = column_named(names, {"talla", "longitud", "length", "tl", "lt", "fl", "largo"});
  const int frequency = column_named(names, {"frecuencia", "frec", "n", "freq", "frequency", "count", "conteo"});
  std::vector<int> used;
  const auto next_free = [&used]() {
    int c = 1;
    while (std::find(used.begin(), used.end(), c) != used.end()) ++c;
    return c;
  };
  for (int c : {age, length, frequency}) {
    if (c > 0) used.push_back(c);
  }
  st.age_column = age > 0 ? age : next_free();
  used.push_back(st.age_column);
  st.length_column = length > 0 ? length : next_free();
  used.push_back(st.length_column);
  if (frequency > 0) {
    st.frequency_column = frequency;
  } else if (age == 0 && length == 0 && min_fields != SIZE_MAX && min_fields >= 3) {
    // Nameless columns: a third one is the frequency, as "Abrir..." reads three columns.
    st.frequency_column = next_free();
  }
  return st;
}

std::string settings_problem(const ImportSettings& st) {
  if (st.separator == Separator::Comma && st.decimal_comma) {
    return "La coma no puede ser a la vez el separador de campos y el separador decimal: elija punto y coma, "
           "tabulador o espacios como separador, o el punto como separador decimal.";
  }
  if (st.header_lines < 0) return "El número de líneas de encabezado no puede ser negativo.";
  if (st.age_column < 1 || st.length_column < 1 || st.frequency_column < 0) {
    return "Las columnas se numeran desde 1.";
  }
  if (st.age_column == st.length_column || st.frequency_column == st.age_column ||
      st.frequency_column == st.length_column) {
    return "La edad, la talla y la frecuencia deben estar en columnas distintas.";
  }
  return {};
}

ImportPreview preview_import(std::string_view bytes, const ImportSettings& st, std::size_t max_rows) {
  ImportPreview p;
  const std::string text = decoded(bytes, st.encoding);
  p.problem = settings_problem(st);
  if (!p.problem.empty()) return p;
  for (const Line& l : split_lines(text)) {
    if (l.number == st.header_lines && holds_data(l.text)) p.header = split_fields(l.text, st.separator);
  }
  for_each_data_line(text, st.header_lines, [&](const Line& l) {
    PreviewRow r;
    r.line = l.number;
    r.fields = split_fields(l.text, st.separator);
    p.columns = std::max(p.columns, static_cast<int>(r.fields.size()));
    ImportedRow row;
    const std::string problem = read_row(l.number, r.fields, st, row);
    r.readable = problem.empty();
    if (r.readable) r.row = row;
    else ++p.bad_rows;
    if (!r.readable && p.problem.empty()) p.problem = problem;
    ++p.data_rows;
    if (p.rows.size() < max_rows) p.rows.push_back(std::move(r));
  });
  return p;
}

std::vector<ImportedRow> import_rows(std::string_view bytes, const ImportSettings& st) {
  if (const std::string problem = settings_problem(st); !problem.empty()) throw Failure(problem);
  const std::string text = decoded(bytes, st.encoding);
  const std::size_t columns = st.frequency_column > 0 ? 3 : 2;
  std::vector<ImportedRow> rows;
  for_each_data_line(text, st.header_lines, [&](const Line& l) {
    ImportedRow row;
    const std::string problem = read_row(l.number, split_fields(l.text, st.separator), st, row);
    if (!problem.empty()) throw Failure(problem);
    if ((rows.size() + 1) * columns > kMaxFields) {
      throw Failure(std::string(fail::kCounterOverflow) + " La tabla tiene más de 32767 campos (la línea " +
                    std::to_string(l.number) + " los supera).");
    }
    rows.push_back(row);
  });
  return rows;
}

LoadResult import_into(Workspace& s, std::string_view bytes, const ImportSettings& st) {
  const std::vector<ImportedRow> rows = import_rows(bytes, st);
  if (rows.size() < 3) return LoadResult::TooFew;
  const bool with_frequency = st.frequency_column > 0;
  std::vector<Value> fields;
  for (const ImportedRow& r : rows) {
    fields.push_back(r.age);
    fields.push_back(r.length);
    if (with_frequency) fields.push_back(r.frequency);
  }
  return load_records(s, fields, with_frequency ? 3 : 2);
}

std::string plain_text(const std::vector<ImportedRow>& rows, bool with_frequency) {
  const auto field = [](const Value& v) { return v.blank ? std::string() : shortest_text(v.num); };
  std::string out;
  for (const ImportedRow& r : rows) {
    out += field(r.age) + "," + field(r.length);
    if (with_frequency) out += "," + field(r.frequency);
    out += "\n";
  }
  return out;
}

SplitTable split_table(std::string_view bytes, const ImportSettings& st) {
  SplitTable t;
  const std::string text = decoded(bytes, st.encoding);
  for (const Line& l : split_lines(text)) {
    if (l.number == st.header_lines && holds_data(l.text)) t.header = split_fields(l.text, st.separator);
  }
  for_each_data_line(text, st.header_lines,
                     [&](const Line& l) { t.lines.push_back({l.number, split_fields(l.text, st.separator)}); });
  return t;
}

std::optional<double> import_number(std::string_view field, bool decimal_comma) {
  double v = 0.0;
  if (parse_field(field, decimal_comma, v) != Parsed::Number) return std::nullopt;
  return v;
}

}  // namespace nalvi
