// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/numtext.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "core/data/failure.h"

namespace nalvi {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends a decimal significand (digits only, no leading zero unless the
// value is 0) times 10^exp10, where the first digit stands for 10^exp10.
// Written into a buffer of its own: the reports format tens of thousands.
void render(std::string& out, bool negative, const char* digits, std::size_t n, int exp10) {
  while (n > 1 && digits[n - 1] == '0') --n;
  std::array<char, 64> buf;
  char* p = buf.data();
  const auto put = [&p](const char* from, std::size_t count) {
    std::memcpy(p, from, count);
    p += count;
  };
  if (negative) *p++ = '-';
  if (exp10 >= -5 && exp10 < 15) {
    if (exp10 < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -exp10 - 1; ++i) *p++ = '0';
      put(digits, n);
    } else {
      const auto int_len = static_cast<std::size_t>(exp10 + 1);
      if (n <= int_len) {
        put(digits, n);
        for (std::size_t i = n; i < int_len; ++i) *p++ = '0';
      } else {
        put(digits, int_len);
        *p++ = '.';
        put(digits + int_len, n - int_len);
      }
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      put(digits + 1, n - 1);
    }
    *p++ = 'E';
    *p++ = exp10 < 0 ? '-' : '+';
    const int e = std::abs(exp10);
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, buf.data() + buf.size(), e).ptr;
  }
  out.append(buf.data(), p);
}

// Splits the scientific text of to_chars ("-1.2345e-06") into sign, digits and
// exponent, and appends it rendered.
void append_scientific(std::string& out, const char* first, const char* last) {
  bool negative = false;
  if (first != last && *first == '-') {
    negative = true;
    ++first;
  }
  std::array<char, 32> digits;
  std::size_t n = 0;
  const char* p = first;
  for (; p != last && *p != 'e'; ++p) {
    if (is_digit(*p) && n < digits.size()) digits[n++] = *p;
  }
  int exp10 = 0;
  if (p != last) {
    ++p;  // the 'e'
    if (p != last && *p == '+') ++p;
    std::from_chars(p, last, exp10);
  }
  render(out, negative, digits.data(), n, exp10);
}

std::string from_scientific(const char* first, const char* last) {
  std::string out;
  append_scientific(out, first, last);
  return out;
}

}  // namespace

double Val(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  std::size_t mantissa_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return 0.0;
  std::size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_digit(text[j])) {
      while (j < text.size() && is_digit(text[j])) ++j;
      end = j;
    }
  }
  double value = 0.0;
  const char* first = text.data() + start;
  const char* last = text.data() + end;
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Tiny magnitudes read as 0; huge ones cannot be held.
    std::string_view exp_part(first, static_cast<std::size_t>(last - first));
    const auto epos = exp_part.find_first_of("eE");
    if (epos != std::string_view::npos && exp_part.substr(epos + 1).starts_with('-')) return 0.0;
    throw Failure(fail::kOverflow);
  }
  (void)ptr;
  return negative ? -value : value;
}

namespace {

enum class Typed { Number, NotANumber, TooLarge };

Typed parse_typed(const std::string& text, double& value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  // [sign] digits [separator digits] [e [sign] digits], at least one digit in
  // the significand; one separator, point or comma.
  std::string plain;
  std::size_t i = first;
  bool negative = false;
  if (i < last && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t digits = 0;
  bool separator = false;
  for (; i < last; ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      plain += c;
      ++digits;
    } else if ((c == '.' || c == ',') && !separator) {
      plain += '.';
      separator = true;
    } else {
      break;
    }
  }
  if (digits == 0) return Typed::NotANumber;
  bool negative_exponent = false;
  if (i < last && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < last && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      plain += text[i++];
    }
    std::size_t exp_digits = 0;
    while (i < last && is_digit(text[i])) plain += text[i++], ++exp_digits;
    if (exp_digits == 0) return Typed::NotANumber;
  }
  if (i != last) return Typed::NotANumber;
  double v = 0.0;
  const char* end = plain.data() + plain.size();
  const auto [ptr, ec] = std::from_chars(plain.data(), end, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Below the smallest double it is 0 to every purpose; above the largest it
    // cannot be held.
    if (!negative_exponent) return Typed::TooLarge;
    v = 0.0;
  } else if (ec != std::errc() || ptr != end) {
    return Typed::NotANumber;
  }
  value = negative ? -v : v;
  return Typed::Number;
}

}  // namespace

std::optional<double> typed_number(const std::string& text) {
  double value = 0.0;
  if (parse_typed(text, value) != Typed::Number) return std::nullopt;
  return value;
}

double read_typed_number(const std::string& text, const char* value_name) {
  double value = 0.0;
  switch (parse_typed(text, value)) {
    case Typed::Number:
      return value;
    case Typed::TooLarge:
      throw Failure(std::string(value_name) + ": «" + text + "» es demasiado grande.");
    case Typed::NotANumber:
      break;
  }
  throw Failure(std::string(value_name) + ": «" + text + "» no es un número.");
}

double Round(double x, int digits) {
  if (x == 0.0 || !std::isfinite(x)) return x;
  std::array<char, 512> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, digits);
  double out = 0.0;
  std::from_chars(buf.data(), r.ptr, out);
  return out;
}

// The shortest digits of a number with at most four decimals, the values data
// files hold (whole numbers, lengths to the millimetre, ages to the day as
// decimal years), found without the general algorithm: c (an integer) stands
// for x when c / 10^k reads back as x (the division of two exact values is
// rounded once). Below 1E+09 the spacing of doubles is under 1E-07, below
// 1E+14 under 0.1: no other text with k decimals reads back as x, and a text
// with fewer decimals that does is c / 10^k itself with c's trailing zeros
// dropped, so these are the digits the general algorithm gives. False when x
// is not such a number.
bool append_short_decimal(std::string& out, double x) {
  const double m = std::fabs(x);
  if (!(m < 1e14)) return false;
  int k = m < 1e9 ? 4 : 1;
  const double scale = k == 4 ? 10000.0 : 10.0;
  const double c = std::nearbyint(m * scale);
  if (c == 0.0 || c / scale != m) return false;
  auto whole = static_cast<std::uint64_t>(c);
  while (k > 0 && whole % 10 == 0) whole /= 10, --k;
  std::array<char, 24> digits;
  const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), whole);
  const auto n = static_cast<std::size_t>(r.ptr - digits.data());
  render(out, x < 0.0, digits.data(), n, static_cast<int>(n) - 1 - k);
  return true;
}

void append_shortest(std::string& out, double x) {
  // An infinity or NaN is never a result to write: writing it as a number
  // would turn a failed computation into a plausible one.
  if (!std::isfinite(x)) throw Failure("Un resultado no es un número finito: el cálculo no dio un valor utilizable.");
  if (x == 0.0) {
    out += '0';
    return;
  }
  if (append_short_decimal(out, x)) return;
  std::array<char, 64> buf;
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific);
  append_scientific(out, buf.data(), r.ptr);
}

std::string shortest_text(double x) {
  std::string out;
  append_shortest(out, x);
  return out;
}

std::string round4_text(double x) { return shortest_text(Round(x, 4)); }

std::string format_fixed(double x, int decimals) {
  if (x == 0.0) x = 0.0;  // -0 prints without its sign
  std::array<char, 512> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  return std::string(buf.data(), r.ptr);
}

void append_fixed4(std::string& out, double x) {
  if (x == 0.0) {
    out += "0.0000";
    return;
  }
  if (!std::isfinite(x)) {
    out += format_fixed(x, 4);
    return;
  }
  using u128 = unsigned __int128;
  // |x| = m * 2^e exactly; the text is round(m * 10^4 * 2^e) with a point
  // before its last four digits.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  const u128 scaled = static_cast<u128>(m) * 10000u;  // below 2^67
  u128 q = 0;
  if (e >= 0) {
    if (e > 60) {  // beyond 128 bits
      out += format_fixed(x, 4);
      return;
    }
    q = scaled << e;
  } else if (-e < 68) {
    // Below 68 bits of shift the fraction can reach a half: round it, an
    // exact half to the even neighbour. Beyond, it is less than a half: 0.
    const int shift = -e;
    q = scaled >> shift;
    const u128 rest = scaled - (q << shift);
    const u128 half = static_cast<u128>(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  std::array<char, 48> buf{};
  char* p = buf.data() + buf.size();
  // 128-bit division only for values beyond 64 bits (about 1.8e15 and up).
  const bool narrow = q >> 64 == 0;
  std::uint64_t frac = narrow ? static_cast<std::uint64_t>(q) % 10000u : static_cast<std::uint64_t>(q % 10000u);
  u128 whole = narrow ? static_cast<std::uint64_t>(q) / 10000u : q / 10000u;
  for (int i = 0; i < 4; ++i, frac /= 10) *--p = static_cast<char>('0' + frac % 10);
  *--p = '.';
  if (whole >> 64 == 0) {
    auto w = static_cast<std::uint64_t>(whole);
    do *--p = static_cast<char>('0' + w % 10);
    while ((w /= 10) != 0);
  } else {
    do *--p = static_cast<char>('0' + static_cast<int>(whole % 10));
    while ((whole /= 10) != 0);
  }
  if (negative) *--p = '-';
  out.append(p, buf.data() + buf.size());
}

std::string fixed4_text(double x) {
  std::string out;
  append_fixed4(out, x);
  return out;
}

std::string text15(double x) {
  if (x == 0.0) return "0";
  std::array<char, 64> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific, 14);
  return from_scientific(buf.data(), r.ptr);
}

}  // namespace nalvi
