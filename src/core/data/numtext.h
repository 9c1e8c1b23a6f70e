// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Numbers as text, in one place. Nothing here consults the locale: the point
// is the decimal separator everywhere, so windows can read back what they show.
namespace nalvi {

// The leading number of a text (optional blanks, sign, digits, ".", digits,
// exponent), or 0 when the text does not begin with a number: "12abc" -> 12,
// "95,5" -> 95, "" -> 0.
double Val(std::string_view text);

// x rounded to `digits` decimals; an exact half (decided on the exact value of
// the double) goes to the even neighbour.
double Round(double x, int digits);

// Shortest decimal text that reads back as the same double: plain notation for
// 1E-05 <= |x| < 1E+15, otherwise "1E+15" / "1.234E-06". Zero of either sign
// is "0". An infinity or NaN throws Failure: it is never written as a number.
std::string shortest_text(double x);
// shortest_text(x) appended to `out`, without a string of its own.
void append_shortest(std::string& out, double x);

// Round(x, 4), then its shortest text: what the result text boxes show.
std::string round4_text(double x);

// The Format patterns "###0" (decimals = 0), "###0.0000" and "####0.0000"
// (decimals = 4): fixed-point, exact halves to the even digit, no grouping. A
// negative value that rounds to zero keeps its sign ("-0.0000"); -0 itself
// prints as "0.0000".
std::string format_fixed(double x, int decimals);
inline std::string format_0(double x) { return format_fixed(x, 0); }
inline std::string format_4(double x) { return format_fixed(x, 4); }

// format_fixed(x, 4), worked out in integer arithmetic on the exact value of
// the double: the same text, several times faster, for the report that writes
// tens of thousands of them.
std::string fixed4_text(double x);
// fixed4_text(x) appended to `out`, without a string of its own.
void append_fixed4(std::string& out, double x);

// At most 15 significant digits, trailing zeros dropped, same notation rules as
// shortest_text.
std::string text15(double x);

}  // namespace nalvi

namespace nalvi {

// A number the user typed, read whole: blanks around it are ignored, a decimal
// comma counts as the point ("45,5" is 45.5), an exponent is allowed ("1e3",
// "1E-3"). Anything else, the empty text included, throws Failure naming the
// value and quoting the text: «K: «0,3x» no es un número.». Values the program
// wrote itself are read with Val.
double read_typed_number(const std::string& text, const char* value_name);

// The same reading without the message: nothing when the text is refused.
std::optional<double> typed_number(const std::string& text);

}  // namespace nalvi
