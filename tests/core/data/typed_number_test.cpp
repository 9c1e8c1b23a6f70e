// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

// Typed numbers are read whole or refused, whatever the process locale says.
TEST(ReadTypedNumber, ReadsWholeNumbersAndRefusesTheRest) {
  // A process-wide locale whose decimal separator is a comma, so that any locale-dependent parsing
  // would show up: the cases expect "45,5" and "45.5" both to read as 45.5 whatever the locale. If
  // the locale is not installed, setlocale returns null and leaves the previous locale in place.
  std::setlocale(LC_ALL, "es_ES.UTF-8");
  const struct {
    const char* text;
    bool number;
    double value;         // when number
    // Appended after the quoted text and one space, so "abc" must give exactly K: «abc» no es un
    // número. Overflow ("1e400") has its own message, while underflow ("1e-400") is accepted and
    // reads as 0.
    const char* refusal;  // the text after "K: «...» " when refused
  } cases[] = {
      {"45,5", true, 45.5, nullptr},
      {"45.5", true, 45.5, nullptr},
      {"  0,3\t", true, 0.3, nullptr},
      {"-0.1", true, -0.1, nullptr},
      {"+7", true, 7, nullptr},
      {"1e3", true, 1000, nullptr},
      {"1E-3", true, 0.001, nullptr},
      {"2,5e+2", true, 250, nullptr},
      {",5", true, 0.5, nullptr},
      {"5.", true, 5, nullptr},
      {"1e-400", true, 0, nullptr},
      {"0", true, 0, nullptr},
      {"abc", false, 0, "no es un número."},
      {"12abc", false, 0, "no es un número."},
      {"0,3x", false, 0, "no es un número."},
      {"1.2.3", false, 0, "no es un número."},
      {"4,5,6", false, 0, "no es un número."},
      {"1.5,2", false, 0, "no es un número."},
      {"", false, 0, "no es un número."},
      {"   ", false, 0, "no es un número."},
      {"-", false, 0, "no es un número."},
      {".", false, 0, "no es un número."},
      {"1e", false, 0, "no es un número."},
      {"1e+", false, 0, "no es un número."},
      {"1 000", false, 0, "no es un número."},
      {"inf", false, 0, "no es un número."},
      {"nan", false, 0, "no es un número."},
      {"0x10", false, 0, "no es un número."},
      {"--1", false, 0, "no es un número."},
      {"1e400", false, 0, "es demasiado grande."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.number) {
      EXPECT_EQ(read_typed_number(c.text, "K"), c.value);
    } else {
      try {
        read_typed_number(c.text, "K");
        ADD_FAILURE() << "accepted";
      } catch (const Failure& f) {
        EXPECT_EQ(f.description(), std::string("K: «") + c.text + "» " + c.refusal);
      }
    }
  }
  // Puts the process back in the "C" locale so that later tests in the same run do not inherit the
  // Spanish one.
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace nalvi
