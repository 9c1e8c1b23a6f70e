// SPDX-License-Identifier: GPL-3.0-or-later
// A field sheet as a spreadsheet exports it reaches every verb: read through
// the importer's detection without being asked, rows without age or length
// left out and said, groups and filters from its columns, --estricto.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/test_data.h"

namespace {

using nalvi::testing::run_cli;
using nalvi::testing::slurp;

const std::string kExcel = test_data("excel_croaker2.csv");

// croaker2 without the two rows that the export leaves without length (row
// 10) and without age (row 20): what the export must give.
std::string plain_equivalent() {
  static const std::string path = [] {
    std::ifstream in(test_data("real/croaker2.csv"), std::ios::binary);
    std::string text;
    int row = 0;
    for (std::string l; std::getline(in, l);) {
      ++row;
      if (row != 10 && row != 20) text += l + "\n";
    }
    const std::string p = (nalvi::testing::temp_dir("field_data_cli") / "croaker2_sin_2.csv").string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }();
  return path;
}

const char kDetected[] =
    "Leído con el importador: separador «;», coma decimal, 1 línea de encabezado, columnas 2,3, grupo en la "
    "columna 4.\n";
const char kOmitted[] = "Se omitieron 2 filas sin edad o sin talla (líneas 11, 21).\n";

TEST(FieldDataCli, EveryVerbReadsTheSpreadsheetExportAsThePlainFile) {
  const std::vector<std::vector<std::string>> verbs = {
      {"datos"},
      {"ford-walford"},
      {"gulland"},
      {"beverton-holt", "--linf", "450"},
      {"marquardt", "--iniciales", "400", "0.3", "-1"},
      {"sugerir"},
      {"analisis", "--bootstrap", "0"},
  };
  for (const auto& verb : verbs) {
    SCOPED_TRACE(verb[0]);
    std::vector<std::string> excel = verb, plain = verb;
    excel.insert(excel.begin() + 1, kExcel);
    plain.insert(plain.begin() + 1, plain_equivalent());
    const auto e = run_cli(excel);
    const auto p = run_cli(plain);
    ASSERT_EQ(e.status, 0) << e.err;
    ASSERT_EQ(p.status, 0) << p.err;
    if (verb[0] == "datos") {
      // The group column read with the rows.
      EXPECT_EQ(e.out.substr(0, e.out.find('\n')), "Edad,Talla,Grupo");
    } else if (verb[0] != "analisis") {
      EXPECT_EQ(e.out, p.out);
    }
    EXPECT_EQ(e.err.substr(0, sizeof kDetected - 1), kDetected);
    EXPECT_NE(e.err.find(kOmitted), std::string::npos) << e.err;
  }
}

TEST(FieldDataCli, JsonNamesTheRowsLeftOutAndTheGroups) {
  const auto r = run_cli({"datos", kExcel, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"omitidas\": [11, 21]"), std::string::npos);
  EXPECT_NE(r.out.find("\"grupo\": [\"M\", \"H\""), std::string::npos);
  const auto m = run_cli({"sugerir", kExcel, "--json"});
  EXPECT_NE(m.out.find("\"omitidas\": [11, 21]"), std::string::npos);
  const auto plain = run_cli({"sugerir", plain_equivalent(), "--json"});
  EXPECT_NE(plain.out.find("\"omitidas\": []"), std::string::npos);
}

TEST(FieldDataCli, FiltersAndGroupsFromTheCommandLine) {
  const auto all = run_cli({"datos", kExcel, "--json"});
  const auto h = run_cli({"datos", kExcel, "--filtro", "Sexo=H", "--json"});
  const auto by_number = run_cli({"datos", kExcel, "--filtro", "4=H", "--grupo", "Sexo", "--json"});
  ASSERT_EQ(h.status, 0) << h.err;
  EXPECT_EQ(h.out, by_number.out);
  EXPECT_EQ(h.out.find("\"M\""), std::string::npos);
  EXPECT_LT(h.out.size(), all.out.size());
  const auto bad = run_cli({"datos", kExcel, "--grupo", "Color"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--grupo: el archivo no tiene una columna \"Color\""), std::string::npos) << bad.err;
}

// --estricto: the same outputs, and exit 3 when the run warned (rows left
// out); reading through the importer alone is a note, not a warning.
TEST(FieldDataCli, StrictExitsThreeOnWarnings) {
  const auto loose = run_cli({"gulland", kExcel});
  const auto strict = run_cli({"gulland", kExcel, "--estricto"});
  EXPECT_EQ(loose.status, 0);
  EXPECT_EQ(strict.status, 3);
  EXPECT_EQ(strict.out, loose.out);
  EXPECT_EQ(strict.err, loose.err);
  EXPECT_EQ(run_cli({"gulland", test_data("imp_semicolon.csv"), "--estricto"}).status, 0);
  EXPECT_EQ(run_cli({"gulland", plain_equivalent(), "--estricto"}).status, 0);
  // A refused run is refused the same way from the export and the plain file.
  const auto e = run_cli({"gulland-holt", kExcel});
  const auto p = run_cli({"gulland-holt", plain_equivalent()});
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(e.err.substr(e.err.rfind('\n', e.err.size() - 2) + 1), p.err);
}

TEST(FieldDataCli, NegativeLengthIsRefusedNamingTheLine) {
  const std::string path = (nalvi::testing::temp_dir("field_data_cli") / "negativa.csv").string();
  std::ofstream(path, std::ios::binary) << "1,10\n2,20\n3,-30\n4,40\n";
  const auto r = run_cli({"datos", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "La talla de la línea 3 es negativa (-30): una talla no puede ser menor que 0.\n");
}

}  // namespace
