// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <string_view>
#include <vector>

#include "core/data/exchange_sort.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "core/data/readable_text.h"

namespace nalvi {
namespace {

// Fields are counted on a 32-bit counter.
constexpr std::size_t kMaxFields = INT32_MAX;

// Longest field text read (blanks around it excluded). No number a user writes
// is longer; a longer field is refused as too long, naming its line.
constexpr std::size_t kMaxFieldText = 1024;

// How much of a bad field the failure message quotes.
constexpr std::size_t kQuotedText = 40;

const char* const kSeparatorHint =
    " Los campos se separan con comas o saltos de línea (no con punto y coma) y el separador "
    "decimal es el punto: 12.5, no 12,5.";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A character inside a field: not a separator, line end or blank.
bool is_plain(char c) { return c != ',' && c != '\n' && c != '\r' && !is_blank(c); }

// The longest line read: a line is at most 32767 fields of kMaxFieldText
// characters in principle, but no real data file comes near this, and an
// endless input without line breaks has to end somewhere.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 22;

// How many places where the number of fields per line changes a message names.
constexpr std::size_t kNamedChanges = 5;

std::string in_quotes(std::string_view text) { return "\"" + readable_text(text, kQuotedText) + "\""; }

enum class Parsed { Number, NotNumber, OutOfRange };

constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A decimal number, the whole text: optional sign, digits with an optional
// "." part (at least one digit), optional exponent. Never the locale's rules.
Parsed parse_number(std::string_view s, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t body = i;
  std::size_t digits = 0;
  std::uint64_t whole = 0;  // the digits as one integer, while they are few
  int decimals = 0;
  while (i < s.size() && is_digit(s[i])) whole = whole * 10 + static_cast<unsigned>(s[i++] - '0'), ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      whole = whole * 10 + static_cast<unsigned>(s[i++] - '0'), ++digits, ++decimals;
    }
  }
  if (digits == 0) return Parsed::NotNumber;
  if (i == s.size() && digits <= 15) {
    // At most 15 digits and no exponent: the integer and the power of ten are
    // both exact doubles, so their quotient, rounded once, is the correctly
    // rounded value from_chars gives.
    const double v = static_cast<double>(whole) / kPowersOfTen[static_cast<std::size_t>(decimals)];
    value = negative ? -v : v;
    return Parsed::Number;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return Parsed::NotNumber;
  }
  if (i != s.size()) return Parsed::NotNumber;
  double v = 0.0;
  const auto r = std::from_chars(s.data() + body, s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) return Parsed::OutOfRange;
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return Parsed::NotNumber;
  value = negative ? -v : v;
  return Parsed::Number;
}

}  // namespace

bool is_missing_mark(std::string_view t) {
  // Every mark is 1 to 3 characters: longer fields (most numbers) are not one.
  if (t.empty() || t.size() > 3) return false;
  char l[3] = {};
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    l[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view lower(l, t.size());
  return lower == "na" || lower == "nan" || lower == "n/a" || lower == "-" || lower == ".";
}

namespace {

// A blank field among the scanned numbers: a NaN, which no field text reads as.
constexpr std::uint64_t kBlankField = 0x7FF8'0000'0000'0B1AULL;
double blank_field() { return std::bit_cast<double>(kBlankField); }
Value field_value(double f) { return std::bit_cast<std::uint64_t>(f) == kBlankField ? Value::Blank() : Value(f); }
Value field_value(const Value& v) { return v; }

// One read of the file: every field checked and converted (half the memory
// of Values, blanks marked as above), and the shape of its non-empty lines
// (fields per line) for the layout decision.
struct Scan {
  std::vector<double> fields;
  // Fields that a record's reading must look at again: blank (or a missing
  // mark) or negative, with the line each stands on.
  std::vector<std::pair<std::size_t, long>> marked;
  int width = 0;                 // fields of the first non-empty line; 0 while none
  std::vector<long> changes;     // lines whose field count differs from the line before
  std::size_t change_count = 0;  // all such lines (only the first few are kept)
  bool uniform() const { return change_count == 0; }
};

class Scanner {
 public:
  explicit Scanner(Scan& out) : out_(out) {}

  void feed(const char* data, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
      const char c = data[k];
      if (c == '\n' || c == '\r') {
        // LF, CR, CR LF and LF CR are each one line end: the second character
        // of a pair ends no line of its own.
        if (pending_break_ != 0 && pending_break_ != c) {
          pending_break_ = 0;
          continue;
        }
        end_line();
        pending_break_ = c;
        continue;
      }
      pending_break_ = 0;
      if (text_.empty() && inner_blanks_ == 0 && c != ',' && !is_blank(c)) {
        // A field that starts here and ends at a comma or line end within this
        // chunk, without blanks (nearly every field): read in place.
        // Its end is handled here too, as the loop would handle it.
        std::size_t end = k;
        while (end < size && is_plain(data[end])) ++end;
        const std::size_t length = end - k;
        if (end < size && !is_blank(data[end]) && length <= kMaxFieldText &&
            line_bytes_ + length + 1 <= kMaxLineBytes) {
          line_bytes_ += length;
          line_used_ = true;
          end_field(std::string_view(data + k, length));
          k = end;
          if (data[end] == ',') {
            ++line_bytes_;
          } else {
            shape(line_fields_);
            next_line();
            pending_break_ = data[end];
          }
          continue;
        }
      }
      if (++line_bytes_ > kMaxLineBytes) {
        throw Failure("La línea " + std::to_string(line_) + " del archivo de datos tiene más de " +
                      std::to_string(kMaxLineBytes) + " caracteres: no es un archivo de datos.");
      }
      if (c == ',') {
        end_field();
        line_used_ = true;
      } else if (is_blank(c)) {
        if (!text_.empty()) ++inner_blanks_;
      } else {
        append(c);
        line_used_ = true;
      }
    }
  }

  // A line break directly before the end adds no field; a last line without
  // one still counts.
  void finish() {
    if (line_used_) end_line();
  }

 private:
  void append(char c) {
    if (text_.size() + inner_blanks_ >= kMaxFieldText) {
      throw Failure("El campo " + in_quotes(text_) + " de la línea " + std::to_string(line_) + " tiene más de " +
                    std::to_string(kMaxFieldText) + " caracteres: es demasiado largo para leerlo como número.");
    }
    if (inner_blanks_ != 0) {
      text_.append(inner_blanks_, ' ');
      inner_blanks_ = 0;
    }
    text_ += c;
  }

  // An empty line (nothing but blanks) adds no field and leaves the shape of
  // the file as it is.
  void end_line() {
    if (line_used_) {
      end_field();
      shape(line_fields_);
    }
    next_line();
  }

  void next_line() {
    ++line_;
    line_bytes_ = 0;
    line_fields_ = 0;
    line_used_ = false;
    text_.clear();
    inner_blanks_ = 0;
  }

  void end_field() { end_field(text_); }

  // The field whose text (without blanks around it) is `raw`.
  void end_field(std::string_view raw) {
    std::string_view t = raw;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
      t = t.substr(1, t.size() - 2);
      while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
      while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
    }
    if (t.empty() || is_missing_mark(t)) {
      out_.marked.emplace_back(out_.fields.size(), line_);
      add(blank_field());
    } else {
      double v = 0.0;
      const Parsed p = parse_number(t, v);
      if (p == Parsed::NotNumber) {
        throw Failure("El campo " + in_quotes(raw) + " de la línea " + std::to_string(line_) + " no es un número." +
                      kSeparatorHint);
      }
      if (p == Parsed::OutOfRange) {
        throw Failure("El número " + in_quotes(raw) + " de la línea " + std::to_string(line_) +
                      " está fuera del intervalo admitido.");
      }
      if (v < 0.0) out_.marked.emplace_back(out_.fields.size(), line_);
      add(v);
    }
    ++line_fields_;
    text_.clear();
    inner_blanks_ = 0;
  }

  void add(double v) {
    if (out_.fields.size() == kMaxFields) {
      throw Failure(std::string(fail::kCounterOverflow) + " El archivo de datos tiene más de " +
                    std::to_string(kMaxFields) + " campos (el siguiente está en la línea " + std::to_string(line_) +
                    ").");
    }
    out_.fields.push_back(v);
  }

  void shape(int fields) {
    if (out_.width == 0) {
      out_.width = fields;
    } else if (fields != last_width_) {
      if (out_.changes.size() < kNamedChanges) out_.changes.push_back(line_);
      ++out_.change_count;
    }
    last_width_ = fields;
  }

  Scan& out_;
  std::string text_;              // the field so far, without its leading blanks
  std::size_t inner_blanks_ = 0;  // blanks after text_, kept only if more text follows
  std::size_t line_bytes_ = 0;
  bool line_used_ = false;  // the current line has a character or a comma
  char pending_break_ = 0;  // a CR or LF that the other one may pair with
  int line_fields_ = 0;
  int last_width_ = 0;
  long line_ = 1;
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// A UTF-16 file: by its byte-order mark, or by a zero byte beside the first
// character (digits, signs and blanks are all ASCII).
const char* utf16_kind(std::string_view head) {
  if (head.size() < 2) return nullptr;
  if (head.substr(0, 2) == "\xFF\xFE") return "UTF-16 LE";
  if (head.substr(0, 2) == "\xFE\xFF") return "UTF-16 BE";
  if (head[0] != '\0' && head[1] == '\0') return "UTF-16 LE";
  if (head[0] == '\0' && head[1] != '\0') return "UTF-16 BE";
  return nullptr;
}

// Opens a data file for reading: only a regular file, which no output of
// this process may replace afterwards. `name` is the quoted path for messages.
int open_data_file(const std::string& path, const std::string& name) {
  // Opened without waiting, so that a FIFO is refused rather than read forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Failure("No se puede abrir el archivo de datos " + name + ".");
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw Failure("No se puede leer el archivo de datos " + name + ".");
  if (S_ISDIR(st.st_mode)) throw Failure(name + " es una carpeta, no un archivo de datos.");
  if (!S_ISREG(st.st_mode)) {
    throw Failure(name +
                  " no es un archivo normal sino un dispositivo, una tubería o un socket; elija un archivo de datos.");
  }
  protect_input_file(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino));
  closer.fd = -1;
  return fd;
}

// Reads the open data file to its end, handing each chunk read to `take`.
// `name` is the quoted path for messages.
template <class Take>
void read_chunks(int fd, const std::string& name, Take take) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Failure("No se puede leer el archivo de datos " + name + ": " + io_error_reason(errno) + ".");
    }
    if (got == 0) return;
    take(buffer.data(), static_cast<std::size_t>(got));
  }
}

Scan scan_file(const std::string& path) {
  const std::string name = "\"" + readable_text(path) + "\"";
  const int fd = open_data_file(path, name);
  const FdCloser closer{fd};

  Scan scan;
  // Room for every field at once (each takes at least one byte and a
  // separator), so the list is never copied while it grows.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    // A field takes at least two bytes with its separator. Pages the list
    // never fills take no memory, so the room costs address space only; past
    // files of 32 MB the list grows as it fills instead.
    scan.fields.reserve(std::min(std::size_t{1} << 24, static_cast<std::size_t>(st.st_size) / 2 + 1));
  }
  Scanner scanner(scan);
  bool first = true;
  read_chunks(fd, name, [&](const char* data, std::size_t size) {
    if (first) {
      const std::string_view head(data, size);
      if (const char* kind = utf16_kind(head)) {
        throw Failure("El archivo de datos " + name + " está codificado en " + kind +
                      ". Guárdelo como texto UTF-8 (o ANSI) para leerlo.");
      }
      // A byte-order mark written by some editors is not part of the first field.
      if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        data += 3;
        size -= 3;
      }
      first = false;
    }
    scanner.feed(data, size);
  });
  scanner.finish();
  return scan;
}

// Where the number of fields per line changes, for a failure about the count.
std::string shape_changes(const Scan& scan) {
  if (scan.uniform()) return "";
  std::string lines;
  for (std::size_t i = 0; i < scan.changes.size(); ++i) {
    if (i > 0) lines += (i + 1 == scan.changes.size() && scan.change_count == scan.changes.size()) ? " y " : ", ";
    lines += std::to_string(scan.changes[i]);
  }
  if (scan.change_count > scan.changes.size()) lines += ", ...";
  return std::string(" El número de campos por línea cambia en ") +
         (scan.change_count == 1 ? "la línea " : "las líneas ") + lines + ".";
}

// Records of the file: three columns when every line holds three fields, two
// when every line holds two. Otherwise (one field per line, records across
// lines, lines of different lengths) the count decides: a multiple of 3 is
// read as records of three, any other even count as records of two.
int columns_of(const Scan& scan) {
  if (scan.uniform() && (scan.width == 2 || scan.width == 3)) return scan.width;
  const std::size_t total = scan.fields.size();
  if (total % 3 == 0) return 3;
  if (total % 2 == 0) return 2;
  throw Failure("El archivo termina en medio de un registro: sus " + std::to_string(total) +
                " campos no forman registros de tres (edad, talla, frecuencia) ni de dos (edad, "
                "talla), y a la última edad le falta su talla." +
                shape_changes(scan));
}

void check_rows(const Array1<Value>& a, int n) {
  if (a.count() < n) throw Failure(fail::kIndexOutOfRange);
}

void sort_rows(Workspace& s, bool with_freq) {
  const int n = s.n_datos;
  if (n < 2) return;
  check_rows(s.edad, n);
  check_rows(s.talla, n);
  if (with_freq) check_rows(s.frecuencia, n);
  std::vector<double> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = s.edad.data()[i].num;  // blank is 0
  const std::vector<int> order = exchange_sort_order(keys);
  apply_order(s.edad.raw(), order);
  apply_order(s.talla.raw(), order);
  if (with_freq) apply_order(s.frecuencia.raw(), order);
  if (s.grupo.size() == static_cast<std::size_t>(n)) apply_order(s.grupo, order);
}

// The fields as records of `columns`, into the state, not yet sorted. A
// record whose age or length is missing is left out, its line kept; a
// negative length or frequency is refused naming its line. `marked` lists the
// fields that are blank or negative (see Scan), in field order; `group` (may
// be empty) is each record's group index.
template <class Field>
LoadResult fill_records(Workspace& s, const std::vector<Field>& fields, int columns,
                        const std::vector<std::pair<std::size_t, long>>& marked,
                        const std::vector<std::uint32_t>& group = {}) {
  s.n_datos = 0;
  s.n_frec = 0;
  s.omitidas.clear();
  s.sin_frecuencia = 0;
  const std::size_t cols = static_cast<std::size_t>(columns);
  const std::size_t records = fields.size() / cols;

  // First pass: which records are kept, and the refusals.
  std::vector<bool> dropped(records, false);
  for (const auto& [index, line] : marked) {
    const std::size_t r = index / cols;
    if (r >= records || dropped[r]) continue;
    const std::size_t c = index % cols;
    const Value v = field_value(fields[index]);
    if (c == 0) {
      if (v.blank) dropped[r] = true, s.omitidas.push_back(line);
    } else if (c == 1) {
      if (v.blank) {
        dropped[r] = true, s.omitidas.push_back(line);
      } else {
        throw Failure("La talla de la línea " + std::to_string(line) + " es negativa (" + shortest_text(v.num) +
                      "): una talla no puede ser menor que 0.");
      }
    } else if (!v.blank) {
      throw Failure("La frecuencia de la línea " + std::to_string(line) + " es negativa (" + shortest_text(v.num) +
                    "): una frecuencia no puede ser menor que 0.");
    }
  }
  const std::size_t kept = records - s.omitidas.size();
  if (kept < 3) {
    s.omitidas.clear();
    return LoadResult::TooFew;
  }

  const int n = static_cast<int>(to_counter(static_cast<long long>(kept)));
  s.edad.resize(n);
  s.talla.resize(n);
  if (columns == 3) s.frecuencia.resize(n);
  s.grupo.clear();
  if (!group.empty()) s.grupo.reserve(kept);
  std::size_t k = 0;
  for (std::size_t r = 0; r < records; ++r) {
    if (dropped[r]) continue;
    const Field* f = fields.data() + r * cols;
    s.edad.data()[k] = field_value(f[0]);
    s.talla.data()[k] = field_value(f[1]);
    if (columns == 3) s.frecuencia.data()[k] = field_value(f[2]);
    if (!group.empty()) s.grupo.push_back(group[r]);
    ++k;
  }
  s.n_datos = to_counter(n);
  if (columns == 3) {
    s.n_frec = s.n_datos;
    // Blank frequencies of rows left out are not counted.
    for (int i = 0; i < n; ++i) s.sin_frecuencia += s.frecuencia.data()[i].blank ? 1 : 0;
  }
  return LoadResult::Loaded;
}

// The records sorted by age, as every load leaves them.
LoadResult sorted(Workspace& s, LoadResult filled) {
  if (filled == LoadResult::Loaded) {
    if (s.n_frec != 0) {
      ordenar_edad_talla_frec(s);
    } else {
      ordenar_edad_talla(s);
    }
  }
  return filled;
}

}  // namespace

std::string quoted_field(std::string_view text) { return in_quotes(text); }

std::string read_data_bytes(const std::string& path, std::size_t limit) {
  const std::string name = "\"" + readable_text(path) + "\"";
  const int fd = open_data_file(path, name);
  const FdCloser closer{fd};
  std::string bytes;
  read_chunks(fd, name, [&](const char* data, std::size_t size) {
    if (bytes.size() + size > limit) {
      throw Failure("El archivo de datos " + name + " tiene más de " + std::to_string(limit / (1024 * 1024)) +
                    " MB: es demasiado grande para un archivo de datos.");
    }
    bytes.append(data, size);
  });
  return bytes;
}

LoadResult load_data_file(Workspace& s, const std::string& path) {
  s.n_datos = 0;
  s.n_frec = 0;
  LoadResult filled;
  {
    const Scan scan = scan_file(path);
    s.grupos.clear();
    filled = fill_records(s, scan.fields, columns_of(scan), scan.marked);
  }  // the fields are freed before the sort needs its memory
  return sorted(s, filled);
}

LoadResult load_records(Workspace& s, std::vector<Value> fields, int columns, std::vector<long> lines,
                        const std::vector<std::uint32_t>& group, std::vector<std::string> group_names) {
  LoadResult filled;
  {
    // The same checks as a file read: every blank or negative field, with its
    // record's line (or its number in order when no lines were given).
    std::vector<std::pair<std::size_t, long>> marked;
    const std::size_t cols = static_cast<std::size_t>(columns);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].blank || fields[i].num < 0.0) {
        const std::size_t r = i / cols;
        marked.emplace_back(i, r < lines.size() ? lines[r] : static_cast<long>(r + 1));
      }
    }
    filled = fill_records(s, fields, columns, marked, group);
    // The values are in the state now: freed before the sort needs its memory.
    std::vector<Value>().swap(fields);
    std::vector<long>().swap(lines);
  }
  s.grupos = filled == LoadResult::Loaded && !group.empty() ? std::move(group_names) : std::vector<std::string>{};
  if (s.grupos.empty()) s.grupo.clear();
  return sorted(s, filled);
}

std::string line_list(const std::vector<long>& lines, std::size_t shown) {
  std::string out;
  for (std::size_t i = 0; i < lines.size() && i < shown; ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(lines[i]);
  }
  if (lines.size() > shown) out += ", ...";
  return out;
}

std::string omitted_lines_text(const std::vector<long>& lines, const std::string& lacking, int zeroed,
                               const std::string& zeroed_field) {
  std::string out;
  const std::size_t n = lines.size();
  if (n == 1) {
    out = "Se omitió 1 fila " + lacking + " (línea " + std::to_string(lines[0]) + ").";
  } else if (n > 1) {
    out = "Se omitieron " + std::to_string(n) + " filas " + lacking + " (líneas " + line_list(lines, 10) + ").";
  }
  if (zeroed > 0) {
    if (!out.empty()) out += " ";
    out += zeroed == 1 ? "1 fila sin " + zeroed_field + " cuenta como 0."
                       : std::to_string(zeroed) + " filas sin " + zeroed_field + " cuentan como 0.";
  }
  return out;
}

std::string omitted_rows_text(const Workspace& s) {
  return omitted_lines_text(s.omitidas, "sin edad o sin talla", s.sin_frecuencia, "frecuencia");
}

void ordenar_edad_talla(Workspace& s) { sort_rows(s, false); }
void ordenar_edad_talla_frec(Workspace& s) { sort_rows(s, true); }

}  // namespace nalvi
