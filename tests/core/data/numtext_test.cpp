// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "core/data/failure.h"

namespace nalvi {
namespace {

// Every case runs with a comma-decimal locale active, so a locale leak fails.
class CommaLocale : public ::testing::Test {
 protected:
  // Sets both the C locale and the C++ global locale, since number code may consult either. The
  // C++ locale throws when the system lacks it; the catch lets the cases still run, but then they
  // no longer detect a locale leak.
  void SetUp() override {
    std::setlocale(LC_ALL, "es_ES.UTF-8");
    try {
      std::locale::global(std::locale("es_ES.UTF-8"));
    } catch (const std::exception&) {
    }
  }
  // Restores both locales so later tests in the same program do not inherit the comma decimal
  // point.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
};

using ValTest = CommaLocale;
// Val reads only the longest leading number and ignores the rest. A comma ends it ("95,5" gives
// 95), an exponent with no digits is dropped ("1e+" gives 1), underflow gives 0, and text with no
// digits gives 0.
TEST_F(ValTest, ReadsTheLeadingNumber) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12abc", 12},  {"95,5", 95},   {"", 0},          {"abc", 0},     {"  -3.5e2x", -350},
      {".5", 0.5},    {"1e", 1},      {"1e+", 1},       {"+7", 7},      {"-", 0},
      {"1.5.6", 1.5}, {"12.5", 12.5}, {"-0.25", -0.25}, {"3E-2", 0.03}, {"1e-400", 0},
      {"0.1", 0.1},   {"\t42", 42},   {"5.", 5},        {".", 0},       {"1,000", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Val(c.text), c.value) << "'" << c.text << "'";
}

// Overflow throws a Failure instead of returning an infinity.
TEST_F(ValTest, HugeNumberIsAnOverflowFailure) { EXPECT_THROW(Val("1e400"), Failure); }

using RoundTest = CommaLocale;
// Rounding works on the stored binary value. 0.12345 is stored just above the half, so it rounds
// up to 0.1235. 0.03125 is an exact half, so it goes to the even digit, giving 0.0312. With zero
// digits, 2.5 gives 2 and 3.5 gives 4.
TEST_F(RoundTest, HalvesGoToTheEvenNeighbourOnTheExactValue) {
  const struct {
    double x;
    int digits;
    double expected;
  } cases[] = {
      {0.12345, 4, 0.1235},  // stored slightly above the half
      {0.03125, 4, 0.0312},  // exact half
      {0.09375, 4, 0.0938},  // exact half, even digit 8
      {-0.03125, 4, -0.0312},
      {12.00004, 4, 12},
      {0.123456, 4, 0.1235},
      {-0.5, 4, -0.5},
      {2.5, 0, 2},
      {3.5, 0, 4},
      {0.0, 4, 0.0},
      {1e15 + 0.5, 4, 1e15 + 0.5},
      {-1.00005, 4, -1.0001},  // stored just beyond the half
  };
  for (const auto& c : cases) EXPECT_EQ(Round(c.x, c.digits), c.expected) << c.x;
}

using ShortestTest = CommaLocale;
// Plain notation runs from 1e-5 up to just below 1e15. Outside that range the text uses E, a sign
// and at least two exponent digits, as in "9.9E-06" and "1E+15".
TEST_F(ShortestTest, ShortestRoundTripText) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {100, "100"},
      {-0.5, "-0.5"},
      {0.0, "0"},
      {-0.0, "0"},
      {1e-5, "0.00001"},
      {-1e-5, "-0.00001"},
      {9.9e-6, "9.9E-06"},
      {1.234e-6, "1.234E-06"},
      {999999999999999.0, "999999999999999"},
      {123456789012345.6, "123456789012345.6"},
      {1e15, "1E+15"},
      {-1.5e15, "-1.5E+15"},
      {1e100, "1E+100"},
      {66.66666666666667, "66.66666666666667"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortest_text(c.x), c.text);
    // The read-back check is skipped for both zeros.
    if (c.x != 0.0) {
      EXPECT_EQ(Val(shortest_text(c.x)), c.x) << "reads back";
    }
  }
}

// The value is rounded to four decimals and then written in its shortest form. Trailing zeros
// drop, and a negative value that rounds to zero loses its sign.
TEST_F(ShortestTest, RoundedResultTexts) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.123456, "0.1235"},     {12.00004, "12"},        {-0.5, "-0.5"}, {std::log(2.0), "0.6931"},
      {200.0 / 3.0, "66.6667"}, {-2.0 / 3.0, "-0.6667"}, {0.00004, "0"}, {-0.00004, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(round4_text(c.x), c.text) << c.x;
}

using FormatTest = CommaLocale;
// A negative value that rounds to zero keeps its minus sign ("-0.0000", "-0"), but -0.0 itself
// prints without one.
TEST_F(FormatTest, FixedPatterns) {
  const struct {
    double x;
    int decimals;
    const char* text;
  } cases[] = {
      {0.0, 4, "0.0000"},      {-0.0, 4, "0.0000"},
      {37.5, 4, "37.5000"},    {-0.00001, 4, "-0.0000"},
      {0.03125, 4, "0.0312"},  {0.09375, 4, "0.0938"},
      {0.12345, 4, "0.1235"},  {100, 4, "100.0000"},
      {-2.5257, 4, "-2.5257"}, {1e15, 4, "1000000000000000.0000"},
      {1e-5, 4, "0.0000"},     {2.5, 0, "2"},
      {3.5, 0, "4"},           {11, 0, "11"},
      {-0.3, 0, "-0"},         {-0.0, 0, "0"},
      {12345.6, 0, "12346"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_fixed(c.x, c.decimals), c.text) << c.x;
}

using Text15Test = CommaLocale;
// At most 15 significant digits, with trailing zeros trimmed. 0.1 + 0.2 therefore prints as "0.3".
TEST_F(Text15Test, FifteenSignificantDigits) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {27.0 / 28.0, "0.964285714285714"},
      {1.0, "1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e-7, "1E-07"},
      {0.0, "0"},
      {-0.25, "-0.25"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {0.99999999999999999, "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(text15(c.x), c.text) << c.x;
}

// Every JSON and CSV number goes through the shortest text: an infinity or a
// NaN is refused there instead of coming out as 0.
TEST_F(ShortestTest, NonFiniteValuesAreRefusedNotWrittenAsZero) {
  for (double x : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(shortest_text(x), Failure) << x;
    std::string out = "x";
    EXPECT_THROW(append_shortest(out, x), Failure) << x;
  }
  // Finite values near the top of the double range are still written, in E form.
  EXPECT_EQ(shortest_text(1.75e308), "1.75E+308");
}

}  // namespace
}  // namespace nalvi
