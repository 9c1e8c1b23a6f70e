#include "core/data/data_file.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "core/data/exchange_sort.h"

namespace nalvi {
namespace {

// The check pass counts fields on a 16-bit counter.
constexpr std::size_t kMaxFields = 32767;

// Longest field text kept (blanks around it excluded). No number a user writes
// is longer; a longer field is reported as not a number.
constexpr std::size_t kMaxFieldText = 1024;

// How much of a bad field the failure message quotes.
constexpr std::size_t kQuotedText = 40;

const char* const kSeparatorHint =
    " Los campos se separan con comas o saltos de línea (no con punto y coma) y el separador "
    "decimal es el punto: 12.5, no 12,5.";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The field as the message quotes it: control characters shown as '?', cut at
// kQuotedText bytes without splitting a UTF-8 sequence.
std::string quoted(std::string_view text) {
  std::string out;
  std::size_t cut = text.size();
  if (cut > kQuotedText) {
    cut = kQuotedText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  for (std::size_t i = 0; i < cut; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  }
  if (cut < text.size()) out += "...";
  return "\"" + out + "\"";
}

enum class Parsed { Number, NotNumber, OutOfRange };

// A decimal number, the whole text: optional sign, digits with an optional
// "." part (at least one digit), optional exponent. Never the locale's rules.
Parsed parse_number(std::string_view s, double& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t body = i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return Parsed::NotNumber;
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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// One read of the file: every field checked and converted, and the shape of
// its lines (fields per line) for the layout decision.
struct Scan {
  std::vector<Value> fields;
  bool uniform = true;  // every line holds `width` fields
  int width = 0;        // 0 while no line has been seen
};

class Scanner {
 public:
  explicit Scanner(Scan& out) : out_(out) {}

  void feed(const char* data, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
      const char c = data[k];
      if (after_cr_ && c == '\n') {  // the LF of a CR LF pair
        after_cr_ = false;
        continue;
      }
      after_cr_ = false;
      if (c == ',') {
        end_field();
        line_used_ = true;
      } else if (c == '\n' || c == '\r') {
        end_line();
        after_cr_ = c == '\r';
      } else if (is_blank(c)) {
        if (!text_.empty()) ++inner_blanks_;
      } else {
        append(c);
        line_used_ = true;
      }
    }
  }

  // A line break directly before the end adds no field; a last line without
  // one still counts. Empty lines at the end add no field either: they are
  // left pending and dropped here.
  void finish() {
    if (line_used_) end_line();
  }

 private:
  void append(char c) {
    if (text_.size() + inner_blanks_ >= kMaxFieldText) {
      too_long_ = true;
      return;
    }
    if (inner_blanks_ != 0) {
      text_.append(inner_blanks_, ' ');
      inner_blanks_ = 0;
    }
    text_ += c;
  }

  void end_line() {
    if (!line_used_) {
      ++pending_empty_;  // a blank field, unless only empty lines follow
    } else {
      end_field();
      shape(line_fields_);
    }
    ++line_;
    line_fields_ = 0;
    line_used_ = false;
    text_.clear();
    inner_blanks_ = 0;
    too_long_ = false;
  }

  void end_field() {
    // Empty lines before this field are blank fields of their own lines.
    for (; pending_empty_ > 0; --pending_empty_) {
      add(Value::Blank(), line_ - pending_empty_);
      shape(1);
    }
    std::string_view t = text_;
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
      t = t.substr(1, t.size() - 2);
      while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
      while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
    }
    if (t.empty() && !too_long_) {
      add(Value::Blank(), line_);
    } else {
      double v = 0.0;
      const Parsed p = too_long_ ? Parsed::NotNumber : parse_number(t, v);
      if (p == Parsed::NotNumber) {
        throw Failure("El campo " + quoted(text_) + " de la línea " + std::to_string(line_) +
                      " no es un número." + kSeparatorHint);
      }
      if (p == Parsed::OutOfRange) {
        throw Failure("El número " + quoted(text_) + " de la línea " + std::to_string(line_) +
                      " está fuera del intervalo admitido.");
      }
      add(Value(v), line_);
    }
    ++line_fields_;
    text_.clear();
    inner_blanks_ = 0;
    too_long_ = false;
  }

  void add(Value v, long line) {
    if (out_.fields.size() == kMaxFields) {
      throw Failure(std::string(fail::kCounterOverflow) +
                    " El archivo de datos tiene más de 32767 campos (el campo 32768 está en la línea " +
                    std::to_string(line) + ").");
    }
    out_.fields.push_back(v);
  }

  void shape(int fields) {
    if (out_.width == 0) out_.width = fields;
    else if (fields != out_.width) out_.uniform = false;
  }

  Scan& out_;
  std::string text_;            // the field so far, without its leading blanks
  std::size_t inner_blanks_ = 0;  // blanks after text_, kept only if more text follows
  bool too_long_ = false;
  bool line_used_ = false;      // the current line has a character or a comma
  bool after_cr_ = false;
  int line_fields_ = 0;
  long line_ = 1;
  long pending_empty_ = 0;
};

Scan scan_file(const std::string& path) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw Failure("No se puede abrir el archivo de datos \"" + path + "\".");
  Scan scan;
  Scanner scanner(scan);
  std::vector<char> buffer(1 << 16);
  bool first = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    const char* data = buffer.data();
    std::size_t size = got;
    // A byte-order mark written by some editors is not part of the first field.
    if (first && size >= 3 && std::string_view(data, 3) == "\xEF\xBB\xBF") {
      data += 3;
      size -= 3;
    }
    first = false;
    scanner.feed(data, size);
    if (got < buffer.size()) break;
  }
  if (std::ferror(file.get())) throw Failure("No se puede leer el archivo de datos \"" + path + "\".");
  scanner.finish();
  return scan;
}

// Records of the file: three columns when every line holds three fields, two
// when every line holds two. Otherwise (one field per line, records across
// lines, lines of different lengths) the count decides: a multiple of 3 is
// read as records of three, any other even count as records of two.
int columns_of(const Scan& scan) {
  if (scan.uniform && (scan.width == 2 || scan.width == 3)) return scan.width;
  const std::size_t total = scan.fields.size();
  if (total % 3 == 0) return 3;
  if (total % 2 == 0) return 2;
  throw Failure("El archivo termina en medio de un registro: sus " + std::to_string(total) +
                " campos no forman registros de tres (edad, talla, frecuencia) ni de dos (edad, "
                "talla), y a la última edad le falta su talla.");
}

void check_rows(const Array1<Value>& a, int n) {
  if (a.count() < n) throw Failure(fail::kIndexOutOfRange);
}

void sort_rows(Module1& s, bool with_freq) {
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
}

}  // namespace

std::string quoted_field(std::string_view text) { return quoted(text); }

LoadResult load_data_file(Module1& s, const std::string& path) {
  s.n_datos = 0;
  s.n_frec = 0;
  const Scan scan = scan_file(path);
  return load_records(s, scan.fields, columns_of(scan));
}

LoadResult load_records(Module1& s, const std::vector<Value>& fields, int columns) {
  s.n_datos = 0;
  s.n_frec = 0;
  const std::size_t records = fields.size() / static_cast<std::size_t>(columns);
  if (records < 3) return LoadResult::TooFew;

  const int n = static_cast<int>(records);
  s.edad.resize(n);
  s.talla.resize(n);
  if (columns == 3) s.frecuencia.resize(n);
  for (std::size_t r = 0; r < records; ++r) {
    const Value* f = fields.data() + r * static_cast<std::size_t>(columns);
    s.edad.data()[r] = f[0];
    s.talla.data()[r] = f[1];
    if (columns == 3) s.frecuencia.data()[r] = f[2];
  }
  s.n_datos = to_counter(n);
  if (columns == 3) {
    s.n_frec = s.n_datos;
    ordenar_edad_talla_frec(s);
  } else {
    ordenar_edad_talla(s);
  }
  return LoadResult::Loaded;
}

void ordenar_edad_talla(Module1& s) { sort_rows(s, false); }
void ordenar_edad_talla_frec(Module1& s) { sort_rows(s, true); }

}  // namespace nalvi
