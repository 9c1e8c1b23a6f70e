// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/import/importer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "core/data/data_file.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

// Data lines looked at to propose the settings.
constexpr std::size_t kSampleLines = 50;

// CR and LF are absent because lines are already split at them; these blanks drive trimming and
// the splitting of Spaces fields.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Every byte of 0x80 or above counts as a letter, so each byte of a UTF-8 "ñ" passes and "año"
// keeps all its letters in name_key.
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
    // The lead byte sets how many continuation bytes follow: 110xxxxx needs 1, 1110xxxx needs 2
    // and 11110xxx needs 3; a stray continuation byte or 0xF8 and above gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // A sequence cut off by the end fails this test: for size 2 with 0xC3 at index 1, 1 + 1 >= 2.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// One line's text as UTF-8, into `out`.
void decode_line(std::string_view raw, std::string& out) {
  // Each byte is read as a Latin-1 code point, so bytes of 0x80 and above become two UTF-8 bytes;
  // for example 0xF1 becomes 0xC3 0xB1.
  out.clear();
  for (char c : raw) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
}

// `text` points into the input or into for_each_line's reused buffer, so it is valid only during
// the visit call.
struct Line {
  long number = 0;
  std::string_view text;
};

// Calls `visit` with every line (ending at LF, CR LF or CR, numbered from 1,
// without a byte-order mark, as UTF-8) until it returns false. Nothing is
// kept, so memory does not grow with the file.
template <class Visit>
void for_each_line(std::string_view bytes, Encoding encoding, Visit visit) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  long number = 1;
  std::size_t start = 0;
  std::string text;  // a decoded line, its room kept from line to line
  // The number rises for every line, blank or comment included, so numbers match the file's lines.
  // visit's false result is passed back so the loop can stop.
  const auto emit = [&](std::string_view raw) {
    if (encoding == Encoding::Utf8) return visit(Line{number++, raw});
    decode_line(raw, text);
    return visit(Line{number++, text});
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    if (!emit(bytes.substr(start, i - start))) return;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line with no terminator is still visited; a file that ends in a newline gets no extra
  // empty line.
  if (start < bytes.size()) emit(bytes.substr(start));
}

// Blank lines and comments (# first) hold no data.
bool holds_data(std::string_view line) {
  const std::string_view t = trimmed(line);
  return !t.empty() && t.front() != '#';
}

std::string_view unquoted(std::string_view field) {
  field = trimmed(field);
  // The inside of the quotes is trimmed again, so `" 4,5 "` becomes `4,5`.
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
    field = trimmed(field.substr(1, field.size() - 2));
  return field;
}

// The fields of a line, as parts of it, into `fields`: runs of blanks
// separate them for Spaces; otherwise the separator character does, except
// inside double quotes. The list's room is kept from line to line.
void split_views(std::string_view line, Separator separator, std::vector<std::string_view>& fields) {
  fields.clear();
  // Quotes do not group in this mode, so a quoted field that contains a blank splits in two.
  if (separator == Separator::Spaces) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_blank(line[i])) ++i;
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      if (i > start) fields.push_back(unquoted(line.substr(start, i - start)));
    }
    return;
  }
  const char sep = separator == Separator::Comma ? ',' : separator == Separator::Semicolon ? ';' : '\t';
  bool quoted = false;
  std::size_t start = 0;
  // Running to i == size pushes the last field, so "1,2," gives three fields with an empty last
  // one. A separator inside quotes is kept, so `"a,b",3` gives `a,b` and `3`.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (line[i] == sep && !quoted)) {
      fields.push_back(unquoted(line.substr(start, i - start)));
      start = i + 1;
    }
  }
}

// Copies the views into strings for callers that keep the fields after the line buffer changes.
std::vector<std::string> split_fields(std::string_view line, Separator separator) {
  std::vector<std::string_view> views;
  split_views(line, separator, views);
  return std::vector<std::string>(views.begin(), views.end());
}

// OutOfRange is kept apart so read_row can give it its own message.
enum class Parsed { Number, NotNumber, OutOfRange };

// A whole field as a number: optional sign, digits with one decimal separator
// (the chosen one only), optional exponent. Never the locale's rules.
Parsed parse_field(std::string_view field, bool decimal_comma, double& value) {
  const char other = decimal_comma ? '.' : ',';
  // The other mark rejects the whole field, so "1,000.5" is not a number with a decimal point, and
  // "1.234,5" is not one with a decimal comma.
  if (field.find(other) != std::string_view::npos) return Parsed::NotNumber;
  // With a decimal comma the text is read with a point in its place.
  std::string replaced;
  std::string_view text = field;
  if (decimal_comma && field.find(',') != std::string_view::npos) {
    replaced = field;
    std::replace(replaced.begin(), replaced.end(), ',', '.');
    text = replaced;
  }
  std::size_t i = 0;
  bool negative = false;
  // The sign is taken here so that the next check can require a digit or a point; "-.5" parses as
  // 0.5 and is then negated.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // from_chars would also take "inf" and "nan": a number starts with a digit or a point.
  if (i == text.size() || !(is_digit(text[i]) || text[i] == '.')) return Parsed::NotNumber;
  double v = 0.0;
  const char* end = text.data() + text.size();
  // general accepts both fixed and exponent forms such as "1e5".
  const auto r = std::from_chars(text.data() + i, end, v, std::chars_format::general);
  // For example "1e400" overflows a double.
  if (r.ec == std::errc::result_out_of_range) return Parsed::OutOfRange;
  // Trailing text such as "12abc" leaves ptr short of end.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) return Parsed::NotNumber;
  value = negative ? -v : v;
  return Parsed::Number;
}

// Reads the chosen columns of one data line; on a problem returns its text.
std::string read_row(long line, const std::vector<std::string_view>& fields, const ImportSettings& st,
                     ImportedRow& row) {
  // The row is reset because read_rows reuses one row for every line, so no value carries over.
  row = ImportedRow{};
  row.line = line;
  const std::array<std::pair<int, Value*>, 3> wanted = {
      {{st.age_column, &row.age}, {st.length_column, &row.length}, {st.frequency_column, &row.frequency}}};
  for (const auto& [column, target] : wanted) {
    // A column of 0 is not read; settings_problem has already required age and length to be at
    // least 1, so only the frequency can be skipped.
    if (column < 1) continue;
    const auto where = [line] { return "En la línea " + std::to_string(line) + ", "; };
    // A line too short for a chosen column is a problem, not a blank value.
    if (static_cast<std::size_t>(column) > fields.size()) {
      return where() + "falta la columna " + std::to_string(column) + ": la línea tiene " +
             std::to_string(fields.size()) + (fields.size() == 1 ? " campo." : " campos.");
    }
    const std::string_view text = fields[static_cast<std::size_t>(column - 1)];
    // An empty or missing-marked field becomes Blank and the line is still returned, so it can be
    // counted as omitted.
    if (text.empty() || is_missing_mark(text)) {
      *target = Value::Blank();
      continue;
    }
    double v = 0.0;
    switch (parse_field(text, st.decimal_comma, v)) {
      case Parsed::Number:
        *target = Value(v);
        break;
      case Parsed::OutOfRange:
        return where() + "el número " + quoted_field(text) + " de la columna " + std::to_string(column) +
               " está fuera del intervalo admitido.";
      case Parsed::NotNumber: {
        std::string hint;
        if (!st.decimal_comma && text.find(',') != std::string_view::npos) hint = " ¿El separador decimal es la coma?";
        if (st.decimal_comma && text.find('.') != std::string_view::npos) {
          hint = " El separador decimal elegido es la coma.";
        }
        return where() + "el campo " + quoted_field(text) + " de la columna " + std::to_string(column) +
               " no es un número." + hint;
      }
    }
  }
  // The group text is taken as split, not parsed as a number; a short line fails only when a group
  // column is set.
  if (st.group_column > 0) {
    if (static_cast<std::size_t>(st.group_column) > fields.size()) {
      return "En la línea " + std::to_string(line) + ", falta la columna " + std::to_string(st.group_column) +
             " del grupo: la línea tiene " + std::to_string(fields.size()) +
             (fields.size() == 1 ? " campo." : " campos.");
    }
    row.group = std::string(fields[static_cast<std::size_t>(st.group_column - 1)]);
  }
  return {};
}

// Whether the filters keep a line with these fields.
bool kept_by_filters(const std::vector<std::string_view>& fields, const ImportSettings& st) {
  // All filters must match. A line too short for a filter's column is dropped silently, and
  // comparisons are exact and case-sensitive against the trimmed value.
  for (const ImportSettings::Filter& f : st.filters) {
    if (f.column < 1 || static_cast<std::size_t>(f.column) > fields.size()) return false;
    if (fields[static_cast<std::size_t>(f.column - 1)] != trimmed(f.value)) return false;
  }
  return true;
}

// Calls `visit` with every data line after the header lines.
template <class Visit>
void for_each_data_line(std::string_view bytes, const ImportSettings& st, Visit visit) {
  for_each_line(bytes, st.encoding, [&](const Line& l) {
    if (l.number > st.header_lines && holds_data(l.text)) visit(l);
    return true;
  });
}

bool is_number_text(std::string_view field, bool decimal_comma) {
  double v = 0.0;
  return parse_field(field, decimal_comma, v) == Parsed::Number;
}

// A name in a header: its leading letters in lower case ("Talla (mm)" -> "talla").
std::string name_key(std::string_view name) {
  // Reading stops at the first non-letter: "LT_cm" gives "lt", and a name that starts with a digit
  // gives "".
  std::string key;
  for (char c : unquoted(name)) {
    if (!is_letter(c)) break;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// Header order decides, not the order of `names`; the result is 0 for an empty header or no match.
int column_named(const std::vector<std::string>& header, std::initializer_list<const char*> names) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string key = name_key(header[i]);
    for (const char* n : names) {
      if (key == n) return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

// The header line's fields under these settings (empty without a header).
std::vector<std::string> header_fields(std::string_view bytes, const ImportSettings& st) {
  // The header is the physical line header_lines; when that line is blank or a comment, no names
  // are returned. Returning false once it is reached stops the scan there.
  std::vector<std::string> names;
  if (st.header_lines < 1) return names;
  for_each_line(bytes, st.encoding, [&](const Line& l) {
    if (l.number == st.header_lines && holds_data(l.text)) names = split_fields(l.text, st.separator);
    return l.number < st.header_lines;
  });
  return names;
}

struct SampleLine {
  long number = 0;
  std::string text;
};

// Separator, decimal mark and columns for these sample lines, with `header`
// (may be null) naming the columns.
ImportSettings settings_from(const std::vector<SampleLine>& sample, const SampleLine* header, Encoding encoding) {
  ImportSettings st;
  st.encoding = encoding;
  // The header's physical line number becomes header_lines, so blank or comment lines before it
  // are skipped too.
  st.header_lines = header ? static_cast<int>(header->number) : 0;
  if (sample.empty()) return st;
  const auto all_have = [&](char c) {
    return std::all_of(sample.begin(), sample.end(),
                       [c](const SampleLine& l) { return l.text.find(c) != std::string::npos; });
  };
  // The first character that appears on every sample line is the separator, tried in the order
  // tab, semicolon, comma.
  if (all_have('\t')) {
    st.separator = Separator::Tab;
  } else if (all_have(';')) {
    st.separator = Separator::Semicolon;
  } else if (all_have(',')) {
    // "4,5 120,3": blanks between numbers with a decimal comma.
    const bool spaced = std::all_of(sample.begin(), sample.end(), [](const SampleLine& l) {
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
    for (const SampleLine& l : sample) {
      for (const std::string& f : split_fields(l.text, st.separator)) {
        if (f.find(',') != std::string::npos) ++commas;
        if (f.find('.') != std::string::npos) ++points;
      }
    }
    // For example, "4;12,5" has a comma in a field and no point anywhere, so it reads with a
    // decimal comma.
    st.decimal_comma = commas > 0 && points == 0;
  }
  for (const SampleLine& l : sample) min_fields = std::min(min_fields, split_fields(l.text, st.separator).size());

  std::vector<std::string> names;
  if (header) names = split_fields(header->text, st.separator);
  const int age = column_named(names, {"edad", "age", "otoage", "edades"});
  const int length = column_named(names, {"talla", "longitud", "length", "tl", "lt", "fl", "largo"});
  const int frequency = column_named(names, {"frecuencia", "frec", "n", "freq", "frequency", "count", "conteo"});
  const int group = column_named(names, {"sexo", "sex", "grupo", "group", "zona", "zone", "area", "área", "año", "ano",
                                         "year", "estrato", "stratum", "especie", "species"});
  // Columns claimed by header names are reserved first, so unnamed age and length take the lowest
  // free columns: with header "sexo edad x", group is 1, age is 2 and length is 3.
  std::vector<int> used;
  const auto next_free = [&used]() {
    int c = 1;
    while (std::find(used.begin(), used.end(), c) != used.end()) ++c;
    return c;
  };
  for (int c : {age, length, frequency, group}) {
    if (c > 0) used.push_back(c);
  }
  st.age_column = age > 0 ? age : next_free();
  used.push_back(st.age_column);
  st.length_column = length > 0 ? length : next_free();
  used.push_back(st.length_column);
  // Without names, sample lines that all have at least 3 fields, such as "2 150 4", get frequency
  // in column 3.
  if (frequency > 0) {
    st.frequency_column = frequency;
  } else if (age == 0 && length == 0 && min_fields != SIZE_MAX && min_fields >= 3) {
    // Nameless columns: a third one is the frequency, as "Abrir..." reads three columns.
    st.frequency_column = next_free();
  }
  // Group stays 0 when no header name matches.
  st.group_column = group;
  return st;
}

// Whether a candidate header line holds a number in one of the columns that
// these settings read as numbers: then it is data, not a header.
bool numbers_in_number_columns(const SampleLine& line, const ImportSettings& st) {
  const std::vector<std::string> fields = split_fields(line.text, st.separator);
  for (int c : {st.age_column, st.length_column, st.frequency_column}) {
    if (c >= 1 && static_cast<std::size_t>(c) <= fields.size() &&
        is_number_text(fields[static_cast<std::size_t>(c - 1)], st.decimal_comma)) {
      return true;
    }
  }
  return false;
}

// Either byte-order mark counts, and so does a first byte pair in which exactly one byte is NUL,
// as in UTF-16 ASCII text; the result is used only as a flag.
const char* utf16_name(std::string_view head) {
  if (head.substr(0, 2) == "\xFF\xFE") return "UTF-16";
  if (head.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  if (head.size() >= 2 && ((head[0] != '\0' && head[1] == '\0') || (head[0] == '\0' && head[1] != '\0'))) {
    return "UTF-16";
  }
  return nullptr;
}

}  // namespace

std::string read_import_file(const std::string& path) {
  // Far above any real table; the bound keeps an endless input from being read forever.
  std::string bytes = read_data_bytes(path, std::size_t{64} << 20);
  if (utf16_name(bytes)) {
    throw Failure("El archivo está en UTF-16: guárdelo como UTF-8 o use --codificacion.");
  }
  return bytes;
}

ImportSettings detect_settings(std::string_view bytes) {
  // A single invalid sequence anywhere makes the whole file Latin-1.
  const Encoding encoding = valid_utf8(bytes) ? Encoding::Utf8 : Encoding::Latin1;
  std::vector<SampleLine> sample;
  for_each_line(bytes, encoding, [&](const Line& l) {
    if (holds_data(l.text)) sample.push_back({l.number, std::string(l.text)});
    // One line beyond kSampleLines is kept because the first line may turn out to be a header;
    // either way, 50 data lines remain.
    return sample.size() < kSampleLines + 1;
  });
  if (sample.empty()) {
    ImportSettings st;
    st.encoding = encoding;
    return st;
  }
  // A first line with letters (other than in a number such as 1e5) may be a header.
  bool letters = false;
  // The line is split by blanks whatever its separator, so "edad;talla" is one field with letters.
  // A field such as "1e5" reads as a number and does not count.
  for (const std::string& f : split_fields(sample.front().text, Separator::Spaces)) {
    if (std::any_of(f.begin(), f.end(), is_letter) && !is_number_text(f, false)) letters = true;
  }
  if (letters) {
    const SampleLine header = sample.front();
    std::vector<SampleLine> rest(sample.begin() + 1, sample.end());
    // The settings come from the lines after the candidate, with the candidate naming the columns.
    const ImportSettings st = settings_from(rest, &header, encoding);
    // "1,1O" or "1,NaN" is a data row with a bad or missing field, not a header.
    if (!numbers_in_number_columns(header, st)) return st;
  }
  // The extra line is dropped so the sample has at most kSampleLines lines.
  if (sample.size() > kSampleLines) sample.pop_back();
  return settings_from(sample, nullptr, encoding);
}

int column_of(std::string_view bytes, const ImportSettings& st, std::string_view name) {
  const std::string_view t = trimmed(name);
  int number = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), number);
  // A number below 1 gives 0, the same result as a name that is not found.
  if (r.ec == std::errc() && r.ptr == t.data() + t.size()) return number >= 1 ? number : 0;
  const std::vector<std::string> header = header_fields(bytes, st);
  const auto lower = [](std::string_view x) {
    std::string o;
    for (char c : unquoted(x)) o += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return o;
  };
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The whole unquoted name is compared with only ASCII letters lowercased, unlike name_key,
    // which compares only leading letters.
    if (lower(header[i]) == lower(t)) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string settings_key(const ImportSettings& st) {
  // settings_from_key reads these fields back in this exact order, so the two functions must
  // change together; the enums are stored as their integer values.
  std::string k = "v1 " + std::to_string(static_cast<int>(st.separator)) + " " + (st.decimal_comma ? "1" : "0") + " " +
                  std::to_string(st.header_lines) + " " + std::to_string(static_cast<int>(st.encoding)) + " " +
                  std::to_string(st.age_column) + " " + std::to_string(st.length_column) + " " +
                  std::to_string(st.frequency_column) + " " + std::to_string(st.group_column);
  // One filter at most is stored; its value is the rest of the text.
  if (!st.filters.empty()) k += " " + std::to_string(st.filters.front().column) + " " + st.filters.front().value;
  return k;
}

std::optional<ImportSettings> settings_from_key(std::string_view key) {
  if (key.substr(0, 3) != "v1 ") return std::nullopt;
  key.remove_prefix(3);
  // Skips spaces, reads one integer and consumes it; the result is false when no integer starts
  // there.
  const auto number = [&key](int& out) {
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    const auto r = std::from_chars(key.data(), key.data() + key.size(), out);
    if (r.ec != std::errc()) return false;
    key.remove_prefix(static_cast<std::size_t>(r.ptr - key.data()));
    return true;
  };
  int sep = 0, dec = 0, enc = 0;
  ImportSettings st;
  if (!number(sep) || !number(dec) || !number(st.header_lines) || !number(enc) || !number(st.age_column) ||
      !number(st.length_column) || !number(st.frequency_column) || !number(st.group_column)) {
    return std::nullopt;
  }
  // Only 0 to 3 for the separator and 0 to 1 for the encoding are cast back.
  if (sep < 0 || sep > 3 || enc < 0 || enc > 1) return std::nullopt;
  st.separator = static_cast<Separator>(sep);
  st.decimal_comma = dec != 0;
  st.encoding = static_cast<Encoding>(enc);
  int column = 0;
  // The optional filter is a column number, then one space, then the rest of the key, so "5 zona
  // norte" gives column 5 with the value "zona norte".
  if (number(column)) {
    if (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    st.filters.push_back({column, std::string(key)});
  }
  // A key that parses but gives invalid settings is rejected like an unreadable key.
  if (!settings_problem(st).empty()) return std::nullopt;
  return st;
}

std::string settings_text(const ImportSettings& st) {
  const char* sep = st.separator == Separator::Comma       ? "«,»"
                    : st.separator == Separator::Semicolon ? "«;»"
                    : st.separator == Separator::Tab       ? "tabulador"
                                                           : "espacios";
  // The result reads, for example, "separador «;», coma decimal, 1 línea de encabezado, columnas
  // 1,2,3".
  std::string out = std::string("separador ") + sep + (st.decimal_comma ? ", coma decimal" : ", punto decimal");
  out += ", " + std::to_string(st.header_lines) + (st.header_lines == 1 ? " línea" : " líneas") + " de encabezado";
  out += ", columnas " + std::to_string(st.age_column) + "," + std::to_string(st.length_column);
  if (st.frequency_column > 0) out += "," + std::to_string(st.frequency_column);
  if (st.group_column > 0) out += ", grupo en la columna " + std::to_string(st.group_column);
  if (st.encoding == Encoding::Latin1) out += ", Latin-1";
  return out;
}

// Checks run in a fixed order and the first problem found is returned; the result is empty when
// all checks pass. A frequency or group column of 0 means none.
std::string settings_problem(const ImportSettings& st) {
  if (st.separator == Separator::Comma && st.decimal_comma) {
    return "La coma no puede ser a la vez el separador de campos y el separador decimal: elija punto y coma, "
           "tabulador o espacios como separador, o el punto como separador decimal.";
  }
  if (st.header_lines < 0) return "El número de líneas de encabezado no puede ser negativo.";
  if (st.age_column < 1 || st.length_column < 1 || st.frequency_column < 0) {
    return "Las columnas se numeran desde 1.";
  }
  // A frequency column of 0 cannot equal age or length here, since both are at least 1.
  if (st.age_column == st.length_column || st.frequency_column == st.age_column ||
      st.frequency_column == st.length_column) {
    return "La edad, la talla y la frecuencia deben estar en columnas distintas.";
  }
  if (st.group_column < 0) return "Las columnas se numeran desde 1.";
  if (st.group_column > 0 && (st.group_column == st.age_column || st.group_column == st.length_column ||
                              st.group_column == st.frequency_column)) {
    return "El grupo debe estar en una columna distinta de la edad, la talla y la frecuencia.";
  }
  for (const ImportSettings::Filter& f : st.filters) {
    if (f.column < 1) return "Las columnas de los filtros se numeran desde 1.";
  }
  return {};
}

ImportPreview preview_import(std::string_view bytes, const ImportSettings& st, std::size_t max_rows) {
  ImportPreview p;
  p.problem = settings_problem(st);
  if (!p.problem.empty()) return p;
  p.header = header_fields(bytes, st);
  std::vector<std::string_view> fields;
  for_each_data_line(bytes, st, [&](const Line& l) {
    PreviewRow r;
    r.line = l.number;
    split_views(l.text, st.separator, fields);
    // Every line is counted; only the first ones are kept.
    if (p.rows.size() < max_rows) r.fields.assign(fields.begin(), fields.end());
    // The width counts every data line, including filtered and unreadable ones.
    p.columns = std::max(p.columns, static_cast<int>(fields.size()));
    ++p.data_rows;
    if (!kept_by_filters(fields, st)) {
      r.filtered_out = true;
      ++p.filtered_rows;
    } else {
      ImportedRow row;
      const std::string problem = read_row(l.number, fields, st, row);
      r.readable = problem.empty();
      if (r.readable) {
        if (row.omitted()) ++p.omitted_rows;
        r.row = std::move(row);
      } else {
        ++p.bad_rows;
        // Only the first unreadable line's text is kept, while bad_rows counts them all.
        if (p.problem.empty()) p.problem = problem;
      }
    }
    if (p.rows.size() < max_rows) p.rows.push_back(std::move(r));
  });
  return p;
}

namespace {

// Calls `take` with every data line kept by the filters, read as a row (rows
// without age or length included). Throws Failure with the first problem.
template <class Take>
void read_rows(std::string_view bytes, const ImportSettings& st, Take take) {
  // Unlike preview_import, the first bad line ends reading by throwing through the line visitors.
  if (const std::string problem = settings_problem(st); !problem.empty()) throw Failure(problem);
  std::vector<std::string_view> fields;
  // One row is reused, so `take` gets a reference that is valid only during its call.
  ImportedRow row;
  for_each_data_line(bytes, st, [&](const Line& l) {
    split_views(l.text, st.separator, fields);
    if (!kept_by_filters(fields, st)) return;
    const std::string problem = read_row(l.number, fields, st, row);
    if (!problem.empty()) throw Failure(problem);
    take(row);
  });
}

}  // namespace

std::vector<ImportedRow> import_rows(std::string_view bytes, const ImportSettings& st) {
  std::vector<ImportedRow> rows;
  read_rows(bytes, st, [&](const ImportedRow& row) { rows.push_back(row); });
  return rows;
}

LoadResult import_into(Workspace& s, std::string_view bytes, const ImportSettings& st) {
  // The rows go straight into the loading steps' lists, none held as a whole.
  const bool with_frequency = st.frequency_column > 0;
  const std::size_t columns = with_frequency ? 3 : 2;
  // LF count plus one is only a reserve hint; files that end lines with a lone CR get 1 and grow
  // as they go.
  const auto line_count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  std::vector<Value> fields;
  // Values are stored flat, row by row: age, length and then frequency when present, so `columns`
  // gives load_records the stride.
  fields.reserve(line_count * columns);
  std::vector<long> lines;
  lines.reserve(line_count);
  std::vector<std::uint32_t> group;
  std::vector<std::string> names;
  std::map<std::string, std::uint32_t, std::less<>> index;
  if (st.group_column > 0) group.reserve(line_count);
  std::size_t kept = 0;
  read_rows(bytes, st, [&](const ImportedRow& r) {
    fields.push_back(r.age);
    fields.push_back(r.length);
    if (with_frequency) fields.push_back(r.frequency);
    lines.push_back(r.line);
    if (!r.omitted()) ++kept;
    if (st.group_column > 0 && r.omitted()) {
      group.push_back(0);  // the row is left out: its label names no group
    } else if (st.group_column > 0) {
      // Group numbers follow the first appearance of each label among rows that are not omitted.
      auto it = index.find(r.group);
      if (it == index.end()) {
        it = index.emplace(r.group, static_cast<std::uint32_t>(names.size())).first;
        names.push_back(r.group);
      }
      group.push_back(it->second);
    }
  });
  // Too few rows leave the loaded data as they were.
  if (kept < 3) return LoadResult::TooFew;
  return load_records(s, std::move(fields), static_cast<int>(columns), std::move(lines), group, std::move(names));
}

std::string plain_text(const std::vector<ImportedRow>& rows, bool with_frequency) {
  // Each row becomes one comma-separated line, with a blank value as an empty field between
  // commas.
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
  t.header = header_fields(bytes, st);
  // Every data line is kept as text fields, with no filters applied and no numbers read.
  for_each_data_line(bytes, st, [&](const Line& l) {
    t.lines.push_back({l.number, split_fields(l.text, st.separator)});
  });
  return t;
}

std::optional<double> import_number(std::string_view field, bool decimal_comma) {
  double v = 0.0;
  // A field that is not a number and one that is out of range both give nullopt.
  if (parse_field(field, decimal_comma, v) != Parsed::Number) return std::nullopt;
  return v;
}

}  // namespace nalvi
