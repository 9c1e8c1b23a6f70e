// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV text: quoting only where the separator, a quote or a line break
// would split a field, numbers in full precision with a point.
#include <gtest/gtest.h>

#include "core/export/results_csv.h"

namespace nalvi {
namespace {

TEST(ResultsCsv, QuotesOnlyFieldsThatWouldSplitAndKeepsFullPrecision) {
  ResultsTable t;
  t.values.push_back({"a;b", "x", 0.1 + 0.2, 1e-20, "1,5"});
  t.values.push_back({"dice \"hola\"", "y", -2.5, std::nullopt, "línea\nnueva"});
  t.matrices.push_back({"m", {"p", "q"}, {{1.0}, {0.25, 4.0}}});
  EXPECT_EQ(results_csv(t, ';'),
            "nombre;valor;error_estandar;texto\r\n"
            "\"a;b\";0.30000000000000004;1E-20;1,5\r\n"
            "\"dice \"\"hola\"\"\";-2.5;;\"línea\nnueva\"\r\n"
            "\r\n"
            "matriz;fila;p;q\r\n"
            "m;p;1;\r\n"
            "m;q;0.25;4\r\n");
  EXPECT_EQ(results_csv(t, ',').substr(35, 40), "a;b,0.30000000000000004,1E-20,\"1,5\"\r\n\"di");
}

// For a spreadsheet in a Spanish locale: semicolons, a decimal comma in every
// number, text (quoted or not) kept as it was.
TEST(ResultsCsv, SpreadsheetTextHasSemicolonsAndDecimalCommas) {
  ResultsTable t;
  t.values.push_back({"a;b", "x", 0.1 + 0.2, 1e-20, "1,5"});
  t.values.push_back({"dice \"hola\"", "y", -2.5, std::nullopt, "línea\nnueva"});
  t.values.push_back({"v.2", "z", 12.0, 0.5, "0.5"});
  t.matrices.push_back({"m", {"p", "q"}, {{1.0}, {0.25, 4.0}}});
  EXPECT_EQ(spreadsheet_csv(results_csv(t, ',')),
            "nombre;valor;error_estandar;texto\r\n"
            "\"a;b\";0,30000000000000004;1E-20;\"1,5\"\r\n"
            "\"dice \"\"hola\"\"\";-2,5;;\"línea\nnueva\"\r\n"
            "v.2;12;0,5;0,5\r\n"
            "\r\n"
            "matriz;fila;p;q\r\n"
            "m;p;1;\r\n"
            "m;q;0,25;4\r\n");
}

}  // namespace
}  // namespace nalvi
