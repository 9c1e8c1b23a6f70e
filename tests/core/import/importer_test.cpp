// SPDX-License-Identifier: GPL-3.0-or-later
// The importer: what it proposes for typical spreadsheet exports, and that the
// rows it reads load exactly the state "Abrir..." loads from the plain file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/import/importer.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Expected outcome for one sample file. age, length and frequency are the column numbers
// detect_settings should propose, counting from 1, with 0 for no frequency column; plain is the
// file that load_data_file must turn into the same workspace.
struct Case {
  const char* file;
  Separator separator;
  bool decimal_comma;
  int header_lines;
  Encoding encoding;
  int age, length, frequency;
  const char* plain;  // the equivalent file for "Abrir..."
};

// Each entry changes one thing against the plain comma layout: separator, decimal comma, missing
// header, Latin-1 bytes, moved columns, or an added frequency column. The last entry imports the
// plain frequency file itself, so it shows the same state coming from both paths.
const Case kCases[] = {
    {"imp_header.csv", Separator::Comma, false, 1, Encoding::Utf8, 1, 2, 0, "imp_plain.csv"},
    {"imp_tab.tsv", Separator::Tab, false, 1, Encoding::Utf8, 1, 2, 0, "imp_plain.csv"},
    {"imp_semicolon.csv", Separator::Semicolon, true, 1, Encoding::Utf8, 1, 2, 0, "imp_plain.csv"},
    {"imp_spaces.txt", Separator::Spaces, false, 0, Encoding::Utf8, 1, 2, 0, "imp_plain.csv"},
    {"imp_spaces_comma.txt", Separator::Spaces, true, 0, Encoding::Utf8, 1, 2, 0, "imp_plain.csv"},
    {"imp_latin1.csv", Separator::Semicolon, true, 1, Encoding::Latin1, 1, 2, 0, "imp_plain.csv"},
    {"imp_columns.csv", Separator::Comma, false, 1, Encoding::Utf8, 3, 2, 0, "imp_plain.csv"},
    {"imp_frec.csv", Separator::Semicolon, true, 1, Encoding::Utf8, 1, 2, 3, "imp_plain_frec.csv"},
    {"imp_plain_frec.csv", Separator::Comma, false, 0, Encoding::Utf8, 1, 2, 3, "imp_plain_frec.csv"},
};

// Checks that the count matches before comparing elements, so the loop never reads past the
// shorter array. Indexes run from 1 through count(), as Array1 is used throughout these tests.
// Both the number and the blank flag must agree, so a blank cell does not match a cell holding 0.
void expect_same_values(const Array1<Value>& a, const Array1<Value>& b, const char* what) {
  ASSERT_EQ(a.count(), b.count()) << what;
  for (int i = 1; i <= a.count(); ++i) {
    EXPECT_EQ(a(i).num, b(i).num) << what << " " << i;
    EXPECT_EQ(a(i).blank, b(i).blank) << what << " " << i;
  }
}

// Each sample file is checked twice: first against the settings detection should propose, then by
// importing with those settings and comparing to what load_data_file reads from the plain
// equivalent.
TEST(Importer, DetectsTheSettingsAndLoadsWhatAbrirLoadsFromThePlainFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = read_import_file(test_data(c.file));
    const ImportSettings st = detect_settings(bytes);
    EXPECT_EQ(st.separator, c.separator);
    EXPECT_EQ(st.decimal_comma, c.decimal_comma);
    EXPECT_EQ(st.header_lines, c.header_lines);
    EXPECT_EQ(st.encoding, c.encoding);
    EXPECT_EQ(st.age_column, c.age);
    EXPECT_EQ(st.length_column, c.length);
    EXPECT_EQ(st.frequency_column, c.frequency);

    // Two fresh workspaces, so each loader's result depends only on its own input.
    Workspace imported, opened;
    ASSERT_EQ(import_into(imported, bytes, st), LoadResult::Loaded);
    ASSERT_EQ(load_data_file(opened, test_data(c.plain)), LoadResult::Loaded);
    EXPECT_EQ(imported.n_datos, opened.n_datos);
    EXPECT_EQ(imported.n_frec, opened.n_frec);
    expect_same_values(imported.edad, opened.edad, "edad");
    expect_same_values(imported.talla, opened.talla, "talla");
    // Frequencies are compared only when the plain file has a frequency column; otherwise there is
    // nothing loaded to compare.
    if (opened.n_frec != 0) expect_same_values(imported.frecuencia, opened.frecuencia, "frecuencia");
  }
}

TEST(Importer, Latin1HeaderNamesAreDecoded) {
  const std::string bytes = read_import_file(test_data("imp_latin1.csv"));
  // The header must arrive decoded, so the Latin-1 byte for ñ comes back as the UTF-8 text below.
  const ImportPreview p = preview_import(bytes, detect_settings(bytes), 10);
  ASSERT_EQ(p.header.size(), 2u);
  EXPECT_EQ(p.header[0], "Edad (años)");
}

// The preview marks the bad row, counts it, and the first problem names its
// line; the import refuses the file with that same text and changes nothing.
TEST(Importer, ABadRowIsMarkedWithItsLineAndTheImportChangesNothing) {
  const std::string bytes = read_import_file(test_data("imp_bad.csv"));
  const ImportSettings st = detect_settings(bytes);
  const ImportPreview p = preview_import(bytes, st, 10);
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_TRUE(p.rows[0].readable);
  EXPECT_FALSE(p.rows[1].readable);
  EXPECT_EQ(p.rows[1].line, 3);
  EXPECT_EQ(p.bad_rows, 1);
  EXPECT_EQ(p.data_rows, 4);
  EXPECT_EQ(p.problem, "En la línea 3, el campo \"7x5\" de la columna 2 no es un número.");

  // The workspace is filled first so the test can show that a refused import leaves the earlier
  // data untouched: 4 rows and a first length of 50.
  Workspace s;
  ASSERT_EQ(load_data_file(s, test_data("imp_plain.csv")), LoadResult::Loaded);
  try {
    import_into(s, bytes, st);
    FAIL() << "the bad row was accepted";
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), p.problem);
  }
  EXPECT_EQ(s.n_datos, 4);
  EXPECT_EQ(s.talla(1).num, 50.0);
}

TEST(Importer, ProblemsOfTheSettingsAndOfSingleRows) {
  ImportSettings st;
  st.separator = Separator::Comma;
  st.decimal_comma = true;
  // A comma cannot be both the field separator and the decimal mark. The preview reports this
  // settings problem before it reads any row.
  EXPECT_NE(settings_problem(st).find("La coma no puede ser a la vez"), std::string::npos);
  EXPECT_EQ(preview_import("1,2\n", st, 5).problem, settings_problem(st));

  st.decimal_comma = false;
  // Moving length onto column 1 makes two roles share a column, and that is refused with its own
  // message.
  st.length_column = 1;
  EXPECT_EQ(settings_problem(st), "La edad, la talla y la frecuencia deben estar en columnas distintas.");

  const struct {
    const char* text;
    const char* problem;
  } rows[] = {
      {"1;2\n3\n", "En la línea 2, falta la columna 2: la línea tiene 1 campo."},
      {"1;2,5\n", "En la línea 1, el campo \"2,5\" de la columna 2 no es un número. ¿El separador decimal es la coma?"},
      {"1;inf\n", "En la línea 1, el campo \"inf\" de la columna 2 no es un número."},
      {"1;1e999\n", "En la línea 1, el número \"1e999\" de la columna 2 está fuera del intervalo admitido."},
      {"# comentario\n\n1;2\n  \n-1.5;+2e1\n", ""},
  };
  // Default settings apart from the semicolon, so a comma inside a field is not read as a
  // separator.
  ImportSettings semi;
  semi.separator = Separator::Semicolon;
  for (const auto& r : rows) {
    EXPECT_EQ(preview_import(r.text, semi, 5).problem, r.problem) << r.text;
  }
  const std::vector<ImportedRow> read = import_rows("# c\n\n1;2\n  \n-1.5;+2e1\n;7\n", semi);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].line, 5);
  EXPECT_EQ(read[1].age.num, -1.5);
  EXPECT_EQ(read[1].length.num, 20.0);
  EXPECT_TRUE(read[2].age.blank);
}

TEST(Importer, FewerThanThreeRowsLeaveTheStateAsItWas) {
  Workspace s;
  ASSERT_EQ(load_data_file(s, test_data("imp_plain.csv")), LoadResult::Loaded);
  ImportSettings st;
  // Two rows are below the minimum of three, so the result is TooFew and the four rows loaded
  // earlier remain.
  EXPECT_EQ(import_into(s, "1,2\n3,4\n", st), LoadResult::TooFew);
  EXPECT_EQ(s.n_datos, 4);
}

// The plain text, read back by "Abrir...", gives the imported state.
TEST(Importer, PlainTextReadsBackThroughAbrir) {
  // Imports rows, adds two by hand, writes them with plain_text and reads the text back through
  // load_data_file. The frequency 1e-7 must come back exactly, so the written text needs enough
  // digits for a round trip.
  const std::string bytes = read_import_file(test_data("imp_frec.csv"));
  const ImportSettings st = detect_settings(bytes);
  std::vector<ImportedRow> rows = import_rows(bytes, st);
  rows.push_back({9, Value(0.1), Value(2.5), Value(1e-7), ""});
  // A row without length is written blank and left out when read back.
  rows.push_back({10, Value(0.2), Value::Blank(), Value(1), ""});
  const std::string text = plain_text(rows, true);
  const std::string path = ::testing::TempDir() + "/imp_plain_out.csv";
  std::ofstream(path, std::ios::binary) << text;
  Workspace s;
  ASSERT_EQ(load_data_file(s, path), LoadResult::Loaded);
  ASSERT_EQ(s.n_datos, 5);
  EXPECT_EQ(s.n_frec, 5);
  EXPECT_EQ(s.edad(1).num, 0.1);
  EXPECT_EQ(s.talla(1).num, 2.5);
  EXPECT_EQ(s.frecuencia(1).num, 1e-7);
  EXPECT_EQ(s.omitidas, (std::vector<long>{6}));
  EXPECT_EQ(s.talla(5).num, 93.75);
  std::remove(path.c_str());
}

// A spreadsheet export as Excel writes it in a Spanish locale: byte-order
// mark, ';', decimal comma, CR LF, a header, columns the program does not
// read, a group column, a blank and an NA.
const char kExcel[] =
    "\xEF\xBB\xBF"
    "Id;Sexo;Edad;Talla (mm);Peso\r\n"
    "1;H;1,5;120,5;30\r\n"
    "2;M;2,25;NA;41\r\n"
    "3;H;3;180;55\r\n"
    "4;M;;150;50\r\n"
    "5;M;4,5;201,25;80\r\n"
    "6;H;5;230;95\r\n";

TEST(Importer, SpreadsheetExportWithGroupsAndMissingValues) {
  // Detection has to see past the byte-order mark and CR LF endings. It picks columns 3 and 4 as
  // the number columns and column 2, which holds text, as the group column.
  const ImportSettings st = detect_settings(kExcel);
  EXPECT_EQ(st.separator, Separator::Semicolon);
  EXPECT_TRUE(st.decimal_comma);
  EXPECT_EQ(st.header_lines, 1);
  EXPECT_EQ(st.age_column, 3);
  EXPECT_EQ(st.length_column, 4);
  EXPECT_EQ(st.frequency_column, 0);
  EXPECT_EQ(st.group_column, 2);
  EXPECT_EQ(settings_text(st),
            "separador «;», coma decimal, 1 línea de encabezado, columnas 3,4, grupo en la columna 2");

  const ImportPreview p = preview_import(kExcel, st, 10);
  EXPECT_EQ(p.problem, "");
  // Two rows are omitted: Id 2 has NA as its length and Id 4 has an empty age. Both stay in the
  // preview as readable rows, which is why there are 6 preview rows but only 4 loaded.
  EXPECT_EQ(p.omitted_rows, 2);
  ASSERT_EQ(p.rows.size(), 6u);
  EXPECT_TRUE(p.rows[1].readable);
  EXPECT_TRUE(p.rows[1].omitted());

  Workspace s;
  ASSERT_EQ(import_into(s, kExcel, st), LoadResult::Loaded);
  ASSERT_EQ(s.n_datos, 4);
  EXPECT_EQ(s.omitidas, (std::vector<long>{3, 5}));
  EXPECT_EQ(s.grupos, (std::vector<std::string>{"H", "M"}));
  std::string read;
  for (int i = 1; i <= s.n_datos; ++i) {
    read += shortest_text(s.edad(i).num) + "," + shortest_text(s.talla(i).num) + "," +
            s.grupos[s.grupo[static_cast<std::size_t>(i - 1)]] + ";";
  }
  EXPECT_EQ(read, "1.5,120.5,H;3,180,H;4.5,201.25,M;5,230,H;");

  // "Sexo = H" keeps the H rows only, and is stored with the settings.
  ImportSettings only_h = st;
  // A filter is a column number and a value. Only Ids 1, 3 and 6 have H in column 2, giving 3
  // rows.
  only_h.filters.push_back({2, "H"});
  ASSERT_EQ(import_into(s, kExcel, only_h), LoadResult::Loaded);
  EXPECT_EQ(s.n_datos, 3);
  EXPECT_EQ(preview_import(kExcel, only_h, 10).filtered_rows, 3);
  // settings_key and settings_from_key must round-trip every field, filters included.
  EXPECT_EQ(settings_from_key(settings_key(only_h)), only_h);
  // A header name matches without regard to case, a bare number is taken as the column number, and
  // an unknown name gives 0.
  EXPECT_EQ(column_of(kExcel, st, "sexo"), 2);
  EXPECT_EQ(column_of(kExcel, st, "4"), 4);
  EXPECT_EQ(column_of(kExcel, st, "Color"), 0);
}

// A first row is a header only when nothing in its number columns reads as a
// number: "1,1O" is a bad data row and "1,NaN" a row without length.
TEST(Importer, AFirstRowWithANumberIsData) {
  EXPECT_EQ(detect_settings("1,1O\n2,20\n3,30\n").header_lines, 0);
  EXPECT_NE(preview_import("1,1O\n2,20\n3,30\n", detect_settings("1,1O\n2,20\n3,30\n"), 5)
                .problem.find("En la línea 1, el campo \"1O\""),
            std::string::npos);
  const std::string nan_first = "1,NaN\n2,20\n3,30\n4,40\n";
  const ImportSettings st = detect_settings(nan_first);
  EXPECT_EQ(st.header_lines, 0);
  Workspace s;
  ASSERT_EQ(import_into(s, nan_first, st), LoadResult::Loaded);
  EXPECT_EQ(s.n_datos, 3);
  EXPECT_EQ(s.omitidas, (std::vector<long>{1}));
  EXPECT_EQ(detect_settings("Edad,Talla\n2,20\n3,30\n").header_lines, 1);
}

TEST(Importer, NegativeLengthsAreRefusedNamingTheLine) {
  ImportSettings semi;
  semi.separator = Separator::Semicolon;
  Workspace s;
  try {
    import_into(s, "1;10\n2;-20\n3;30\n", semi);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), "La talla de la línea 2 es negativa (-20): una talla no puede ser menor que 0.");
  }
}

// A UTF-16 file is named as such instead of failing on garbled fields.
TEST(Importer, Utf16IsNamed) {
  const std::string path = ::testing::TempDir() + "/imp_utf16.csv";
  // The literal holds NUL bytes, so the length 8 is passed explicitly: 2 mark bytes plus 2 bytes
  // for each of "1", "," and "2". Without the length, the string would stop at the first NUL.
  std::ofstream(path, std::ios::binary) << std::string(
      "\xFF\xFE"
      "1\0,\0"
      "2\0",
      8);
  try {
    read_import_file(path);
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), "El archivo está en UTF-16: guárdelo como UTF-8 o use --codificacion.");
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace nalvi
