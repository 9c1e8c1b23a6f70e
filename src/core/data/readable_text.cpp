// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/readable_text.h"

namespace nalvi {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_length(std::string_view s, std::size_t i) {
  // The caller has already sent ASCII bytes below 0x80 elsewhere, so only lead bytes reach here;
  // 0x80 to 0xC1 and 0xF5 to 0xFF fall to the final else and give 0.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  // lo and hi bound the second byte only. They narrow for E0 and F0 (no overlong forms), ED (no
  // surrogates) and F4 (nothing above U+10FFFF). For example, E0 80 80 gives 0 because 0x80 <
  // 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input counts as invalid.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string readable_text(std::string_view bytes, std::size_t max_bytes) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = c < 0x80 ? 1 : utf8_length(bytes, i);
    // An invalid byte consumes exactly one byte, so the scan resumes at the next byte and each bad
    // byte gets its own "\xNN".
    const std::size_t taken = n == 0 ? 1 : n;
    // Stop before a character that would pass max_bytes. For example, with "abcd" followed by a
    // 2-byte character and max_bytes 5, 4 + 2 > 5 stops the scan, and the result is "abcd...".
    if (i + taken > max_bytes) break;
    if (n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (n == 1) {
      out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    } else if (bytes.substr(i, n) == "\xEF\xBB\xBF") {
      out += "<U+FEFF>";
    } else {
      out.append(bytes.substr(i, n));
    }
    i += taken;
  }
  if (i < bytes.size()) out += "...";
  return out;
}

}  // namespace nalvi
