// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <string>
#include <vector>

#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using nalvi::LoadResult;
using nalvi::Workspace;

// Files written by a test, removed at the end of it.
class TempFiles {
 public:
  // Each instance gets its own folder, named from the process id and a counter shared by every
  // TempFiles in the process, so two tests in one run, or two test processes at once, never write
  // into the same folder; create_directories throws if the folder cannot be made.
  TempFiles() {
    dir_ =
        fs::temp_directory_path() / ("nalvi_data_test_" + std::to_string(::getpid()) + "_" + std::to_string(next_++));
    fs::create_directories(dir_);
  }
  ~TempFiles() {
    // The error_code overload of remove_all reports failure through ec instead of throwing, so a
    // folder that cannot be removed never throws out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // The files read are gone: a later file may get one's number and is no data file.
    nalvi::forget_input_files();
  }
  // Each call writes a new file (f0.csv, f1.csv, ...), so earlier cases' files stay on disk until
  // the destructor runs. Binary mode writes "\r\n", "\r" and NUL bytes exactly as given, which the
  // line-end and UTF-16 cases depend on.
  std::string write(const std::string& content) {
    const fs::path p = dir_ / ("f" + std::to_string(count_++) + ".csv");
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  // Shared by all instances through the static member, so a second TempFiles in the same process
  // gets a different folder name.
  static inline int next_ = 0;
  fs::path dir_;
  int count_ = 0;
};

// A blank value prints as an empty cell, so a row with a blank frequency reads "4,40," in the
// expected strings; numbers go through shortest_text, which is why "26.0" in a file is expected as
// "26".
std::string cell(const nalvi::Value& v) { return v.blank ? "" : nalvi::shortest_text(v.num); }

// Rows 1..n_datos as "edad,talla[,frecuencia]" joined by ";".
std::string rows(const Workspace& s) {
  std::string out;
  // Rows are indexed from 1 up to n_datos, and the third column is printed only when n_frec is
  // nonzero. A three-column load of "1,12.5,30\n2,20.1,25\n" therefore gives
  // "1,12.5,30;2,20.1,25".
  for (int i = 1; i <= s.n_datos; ++i) {
    if (i > 1) out += ";";
    out += cell(s.edad(i)) + "," + cell(s.talla(i));
    if (s.n_frec != 0) out += "," + cell(s.frecuencia(i));
  }
  return out;
}

// A state already holding a three-column load, to see what a later load
// keeps and drops.
Workspace loaded_state() { return nalvi::testing::make_state({1, 2, 3}, {10, 20, 30}, {100, 200, 300}); }

// content is written byte for byte; n_frec is compared only when the case expects a successful
// load.
struct Case {
  const char* name;
  std::string content;
  std::string expected;  // rows(), "TooFew", or "!" followed by text the failure must contain
  int n_frec = 0;        // for loaded files
};

// Every case starts from the three-row state of loaded_state, so the cases that must fail can also
// check that the old values survive.
TEST(LoadDataFile, Cases) {
  const std::vector<Case> cases = {
      {"three columns", "1,12.5,30\n2,20.1,25\n3,26.0,12\n", "1,12.5,30;2,20.1,25;3,26,12", 3},
      {"one field per line, nine fields", "1\n12.5\n30\n2\n20.1\n25\n3\n26.0\n12\n", "1,12.5,30;2,20.1,25;3,26,12", 3},
      {"two columns, blanks after commas", "1, 12.5\n2, 20.1\n3, 26.0\n4, 30.2\n", "1,12.5;2,20.1;3,26;4,30.2"},
      {"three lines of two read as two columns", "1,10\n2,20\n3,30\n", "1,10;2,20;3,30"},
      {"six lines of two, a multiple of 3 fields", "6,60\n5,50\n4,40\n3,30\n2,20\n1,10\n",
       "1,10;2,20;3,30;4,40;5,50;6,60"},
      {"six fields one per line are two records of three", "1\n10\n2\n20\n3\n30\n", "TooFew"},
      {"one empty line after three columns adds no field", "1,10,5\n2,20,6\n3,30,7\n\n", "1,10,5;2,20,6;3,30,7", 3},
      {"empty and blank lines at the end", "1,10\n2,20\n3,30\n\n  \n\n", "1,10;2,20;3,30"},
      {"no line break at the end", "1,10,5\n2,20,6\n3,30,7", "1,10,5;2,20,6;3,30,7", 3},
      {"CR LF", "1,10,5\r\n2,20,6\r\n3,30,7\r\n\r\n", "1,10,5;2,20,6;3,30,7", 3},
      {"CR alone", "1,10\r2,20\r3,30\r", "1,10;2,20;3,30"},
      {"blanks and tabs around fields", "  1 ,\t10\t\n2\t, 20  \n 3,30 \n", "1,10;2,20;3,30"},
      // A blank frequency counts as 0; a blank length leaves its row out.
      {"empty frequency is blank", "4,40,\n1,10,5\n2,20,6\n", "1,10,5;2,20,6;4,40,", 3},
      {"empty length leaves the row out", "4,,7\n1,10,5\n2,20,6\n3,30,1\n", "1,10,5;2,20,6;3,30,1", 3},
      {"empty length leaves too few rows", "4,,7\n1,10,5\n2,20,6\n", "TooFew"},
      {"empty lines inside add no field", "1\n\n3\n2\n20\n4\n3\n30\n5\n", "1,3;2,20;4,3;30,5"},
      {"two blank lines inside two columns", "1,10\n2,20\n\n\n3,30\n4,40\n5,50\n6,60\n",
       "1,10;2,20;3,30;4,40;5,50;6,60"},
      {"blank lines in three columns", "\n1,10,5\n\n2,20,6\n \n\t\n3,30,7\n", "1,10,5;2,20,6;3,30,7", 3},
      {"LF CR is one line end", "1,10\n\r2,20\n\r3,30\n\r", "1,10;2,20;3,30"},
      {"CR LF blank lines", "1,10,5\r\n\r\n2,20,6\r\n3,30,7\r\n", "1,10,5;2,20,6;3,30,7", 3},
      {"mixed breaks", "1,10\r2,20\n3,30\r\n4,40\n\r5,50\n", "1,10;2,20;3,30;4,40;5,50"},
      {"valid number over 1024 characters", "1,10\n2,0." + std::string(1100, '0') + "1\n",
       "!de la línea 2 tiene más de 1024 caracteres: es demasiado largo"},
      {"endless field", "1," + std::string(100000, '7'), "!de la línea 1 tiene más de 1024"},
      {"UTF-16 with its mark",
       std::string("\xFF\xFE"
                   "1\0,\0"
                   "2\0\n\0",
                   10),
       "!UTF-16 LE"},
      {"UTF-16 BE without a mark",
       std::string("\0"
                   "1\0,\0"
                   "2",
                   5),
       "!UTF-16 BE"},
      {"byte-order mark inside is shown",
       "1,10\n\xEF\xBB\xBF"
       "2,20\n",
       "!\"<U+FEFF>2\" de la línea 2"},
      {"invalid bytes escaped", "1,10\n2,\xE9t\xE9\n", "!\"\\xE9t\\xE9\" de la línea 2"},
      {"field count changes named", "1,10\n2,20,5\n\n3,30\n", "!cambia en las líneas 2 y 4."},
      {"rows sorted by age, kept together", "3,30,300\n1,10,100\n2,20,200\n", "1,10,100;2,20,200;3,30,300", 3},
      {"equal ages change places through the exchanges", "2,20\n2,21\n1,10\n", "1,10;2,21;2,20"},
      {"blank age leaves the row out", "2,20\n,5\n1,10\n3,30\n", "1,10;2,20;3,30"},
      {"negative age is kept", "2,20\n-1,5\n1,10\n", "-1,5;1,10;2,20"},
      {"negative length refused with its line", "2,20\n1,-5\n1,10\n", "!La talla de la línea 2 es negativa (-5)"},
      {"negative frequency refused with its line", "2,20,1\n1,5,1\n1,10,-2\n",
       "!La frecuencia de la línea 3 es negativa (-2)"},
      {"number forms", "+1.5,1e1\n-.5,2.E+1\n\"3\", \"30\"\n", "-0.5,20;1.5,10;3,30"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "1,10\n2,20\n3,30\n",
       "1,10;2,20;3,30"},
      {"lines of different lengths fall back on the count", "1,10,5,2\n20,6\n3,30,7\n", "1,10,5;2,20,6;3,30,7", 3},
      {"empty file", "", "TooFew"},
      {"only empty lines", "\n\n\r\n", "TooFew"},
      {"two records", "1,10\n2,20\n", "TooFew"},
      {"one record of three", "1,10,5\n", "TooFew"},
      {"header line", "Edad,Talla\n1,10\n2,20\n3,30\n", "!El campo \"Edad\" de la línea 1 no es un número"},
      {"semicolons and decimal commas", "1;12,5\n", "!\"1;12\" de la línea 1"},
      {"bad field names its line", "1,10\n2,20\n3,x30\n", "!\"x30\" de la línea 3"},
      {"bad field after empty lines", "1,10\n\n\n3,abc\n", "!línea 4"},
      {"incomplete exponent", "1,10\n2,1e\n3,30\n", "!\"1e\""},
      {"number out of range", "1,10\n2,1e999\n3,30\n", "!fuera del intervalo"},
      {"five fields", "1,10\n2,20\n3\n", "!termina en medio de un registro"},
      {"one field", "7\n", "!termina en medio de un registro"},
  };
  TempFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps one case's load from changing the next case's starting
    // state.
    Workspace s = loaded_state();
    const std::string path = files.write(c.content);
    // This is a starts-with test: only an expectation beginning with '!' means the load must
    // throw.
    if (c.expected.rfind('!', 0) == 0) {
      try {
        nalvi::load_data_file(s, path);
        ADD_FAILURE() << "no failure";
      } catch (const nalvi::Failure& f) {
        // The expected text is only a part of the message, so each case pins down the line, field
        // or reason it cares about without spelling out the whole wording.
        EXPECT_NE(f.description().find(c.expected.substr(1)), std::string::npos) << f.description();
      }
    } else if (c.expected == "TooFew") {
      // Too few records is a return value, not a Failure, so it goes through the same state checks
      // as a thrown failure.
      EXPECT_EQ(nalvi::load_data_file(s, path), LoadResult::TooFew);
    } else {
      ASSERT_EQ(nalvi::load_data_file(s, path), LoadResult::Loaded);
      EXPECT_EQ(rows(s), c.expected);
      EXPECT_EQ(s.n_frec, c.n_frec);
      // A loaded case has nothing left to check, so it skips the not-loaded checks below.
      continue;
    }
    // Not loaded: nothing counted, the arrays as they were.
    EXPECT_EQ(s.n_datos, 0);
    EXPECT_EQ(s.n_frec, 0);
    // The counts are set back to 3 only to read the arrays through rows(). Getting
    // "1,10,100;2,20,200;3,30,300" shows that a refused or too-short load zeroes the counts but
    // overwrites none of the stored values.
    s.n_datos = 3;
    s.n_frec = 3;
    EXPECT_EQ(rows(s), "1,10,100;2,20,200;3,30,300");
  }
}

// Anything but a regular file is refused at once: a FIFO would wait for a
// writer and a device like /dev/zero never ends.
TEST(LoadDataFile, RefusesFoldersDevicesAndFifos) {
  // The folder is named from the process id alone, and create_directories does not fail if the
  // folder already exists.
  const fs::path dir = fs::temp_directory_path() / ("nalvi_fifo_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "tuberia").string();
  // A FIFO with no writer blocks whoever opens it for reading, so a loader that opened the path
  // before checking its type would hang here instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {dir.string(), "es una carpeta"},
      {"/dev/zero", "no es un archivo normal"},
      {fifo, "no es un archivo normal"},
  };
  // Each path must throw; the check matches a part of the message, as in the table above.
  for (const auto& [path, text] : cases) {
    SCOPED_TRACE(path);
    Workspace s;
    try {
      nalvi::load_data_file(s, path);
      ADD_FAILURE() << "read";
    } catch (const nalvi::Failure& f) {
      EXPECT_NE(f.description().find(text), std::string::npos) << f.description();
    }
  }
  fs::remove_all(dir);
}

TEST(LoadDataFile, NonNumericFieldExplainsSeparators) {
  TempFiles files;
  Workspace s;
  try {
    // "1;12,5" splits at the comma into "1;12" and "5", and neither is a number; the message must
    // then explain both separators and the decimal point.
    nalvi::load_data_file(s, files.write("1;12,5\n"));
    FAIL();
  } catch (const nalvi::Failure& f) {
    const std::string d = f.description();
    EXPECT_NE(d.find("comas o saltos de línea"), std::string::npos) << d;
    EXPECT_NE(d.find("punto y coma"), std::string::npos) << d;
    EXPECT_NE(d.find("12.5, no 12,5"), std::string::npos) << d;
    // The message must stay on a single line.
    EXPECT_EQ(d.find('\n'), std::string::npos);
  }
}

TEST(LoadDataFile, MissingFileNamesThePathAndClearsTheCounts) {
  // The failure must name the path, zero both counts, and still leave the old frequency array (300
  // in row 3) untouched.
  Workspace s = loaded_state();
  const std::string path = "/nonexistent-dir/datos.csv";
  try {
    nalvi::load_data_file(s, path);
    FAIL();
  } catch (const nalvi::Failure& f) {
    EXPECT_NE(f.description().find("No se puede abrir"), std::string::npos);
    EXPECT_NE(f.description().find(path), std::string::npos);
  }
  EXPECT_EQ(s.n_datos, 0);
  EXPECT_EQ(s.n_frec, 0);
  EXPECT_EQ(s.frecuencia(3).num, 300.0);
}

TEST(LoadDataFile, TwoColumnLoadAfterThreeKeepsOldFrequencies) {
  Workspace s = loaded_state();
  // A two-column load sets n_frec to 0 but leaves the three stored frequencies alone; rows() hides
  // them because it prints the third column only when n_frec is nonzero.
  ASSERT_EQ(nalvi::load_data_file(s, test_data("data_dos.csv")), LoadResult::Loaded);
  EXPECT_EQ(s.n_datos, 4);
  EXPECT_EQ(s.n_frec, 0);
  EXPECT_EQ(rows(s), "1,12.5;2,20.1;3,26;4,30.2");
  ASSERT_EQ(s.frecuencia.count(), 3);
  EXPECT_EQ(s.frecuencia(1).num, 100.0);
  EXPECT_EQ(s.frecuencia(3).num, 300.0);

  // Loading a three-column file afterwards makes n_frec equal to n_datos again.
  ASSERT_EQ(nalvi::load_data_file(s, test_data("data_tres.csv")), LoadResult::Loaded);
  EXPECT_EQ(s.n_frec, s.n_datos);
  // Its row without length ("2,,25") is left out; the blank frequency stays.
  EXPECT_EQ(rows(s), "1,12.5,30;3,26,12;3,27.5,");
}

// The old limit of 32767 fields (16383 rows of two) is gone: a file past it
// loads, and the layout rules still apply to it.
TEST(LoadDataFile, NoLimitAtTheOldFieldCount) {
  TempFiles files;
  // Ages come from (r * 7) % 21, which for r = 0, 1, 2, 3 gives 0, 7, 14, 0, so only three ages
  // repeat down the file out of order; lengths 100 + r are all different, so the order after
  // sorting can be checked.
  auto lines_of = [](int lines, int width) {
    std::string text;
    for (int r = 0; r < lines; ++r) {
      const int age = (r * 7) % 21;  // shuffled whole ages, many repeats
      text += std::to_string(age) + "," + std::to_string(100 + r);
      if (width == 3) text += ",1";
      text += "\n";
    }
    return text;
  };
  Workspace s;
  // 10923 lines of 3 give 32769 fields.
  ASSERT_EQ(nalvi::load_data_file(s, files.write(lines_of(10923, 3))), LoadResult::Loaded);  // 32769 fields
  EXPECT_EQ(s.n_datos, 10923);
  EXPECT_EQ(s.n_frec, 10923);
  // The rows must come out sorted by age.
  for (int i = 2; i <= s.n_datos; ++i) ASSERT_LE(s.edad(i - 1).num, s.edad(i).num) << i;

  // 40000 rows of two give 80000 fields; the trailing empty lines must add no field.
  ASSERT_EQ(nalvi::load_data_file(s, files.write(lines_of(40000, 2) + "\n\n\n")), LoadResult::Loaded);
  EXPECT_EQ(s.n_datos, 40000);
  EXPECT_EQ(s.n_frec, 0);

  // An odd count past the old limit still ends in the middle of a record.
  try {
    // 16383 rows of two are 32766 fields, and the lone "5" makes 32767. That count is odd, so the
    // file cannot be whole records of two, and not a multiple of 3, so not of three either. The
    // message must give the count and say the file ends in the middle of a record.
    nalvi::load_data_file(s, files.write(lines_of(16383, 2) + "5\n"));
    FAIL();
  } catch (const nalvi::Failure& f) {
    EXPECT_NE(f.description().find("32767 campos"), std::string::npos) << f.description();
    EXPECT_NE(f.description().find("termina en medio"), std::string::npos) << f.description();
  }
  // The failed load clears the 40000-row count left by the load before it.
  EXPECT_EQ(s.n_datos, 0);
}

// Every missing-value form leaves its row out of the load, and the load says
// which lines; a missing frequency counts as 0 and is counted.
TEST(LoadDataFile, MissingAgesAndLengthsAreLeftOutNeverRead) {
  TempFiles files;
  for (const char* mark : {"", "NA", "NaN", "N/A", "-", ".", "na", "nan", "n/a", "\"NA\"", " NA "}) {
    SCOPED_TRACE(std::string("mark [") + mark + "]");
    Workspace s = loaded_state();
    const std::string text = std::string("1,10\n2,") + mark + "\n" + mark + ",30\n4,40\n5,50\n";
    ASSERT_EQ(nalvi::load_data_file(s, files.write(text)), LoadResult::Loaded);
    EXPECT_EQ(rows(s), "1,10;4,40;5,50");
    EXPECT_EQ(s.omitidas, (std::vector<long>{2, 3}));
    EXPECT_EQ(nalvi::omitted_rows_text(s), "Se omitieron 2 filas sin edad o sin talla (líneas 2, 3).");
  }
  Workspace s;
  // A missing frequency keeps its row ("2,20," and "4,40,NA"), while "3,NA,4" is dropped because
  // its length is missing; sin_frecuencia counts the two kept rows without a frequency.
  ASSERT_EQ(nalvi::load_data_file(s, files.write("1,10,2\n2,20,\n3,NA,4\n4,40,NA\n")), LoadResult::Loaded);
  EXPECT_EQ(rows(s), "1,10,2;2,20,;4,40,");
  EXPECT_EQ(s.sin_frecuencia, 2);
  EXPECT_EQ(nalvi::omitted_rows_text(s),
            "Se omitió 1 fila sin edad o sin talla (línea 3). 2 filas sin frecuencia cuentan como 0.");
  // A file with nothing missing says nothing.
  ASSERT_EQ(nalvi::load_data_file(s, files.write("1,10\n2,20\n3,30\n")), LoadResult::Loaded);
  EXPECT_EQ(nalvi::omitted_rows_text(s), "");
  EXPECT_TRUE(s.omitidas.empty());
}

// croaker2 with one length blanked loads exactly as croaker2 without that
// row: the same numbers in the same order, so every estimate is the same.
TEST(LoadDataFile, ABlankLengthGivesTheFileWithoutThatRow) {
  std::ifstream in(test_data("real/croaker2.csv"), std::ios::binary);
  ASSERT_TRUE(in) << "fixture";
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GT(lines.size(), 100u);
  const std::size_t row = 40;
  std::string blanked, without;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (i == row) {
      // Keeps everything up to and including the first comma, so the age stays and everything
      // after it becomes empty.
      blanked += l.substr(0, l.find(',') + 1) + "\n";
    } else {
      blanked += l + "\n";
      without += l + "\n";
    }
  }
  TempFiles files;
  Workspace a, b;
  ASSERT_EQ(nalvi::load_data_file(a, files.write(blanked)), LoadResult::Loaded);
  ASSERT_EQ(nalvi::load_data_file(b, files.write(without)), LoadResult::Loaded);
  EXPECT_EQ(a.n_datos, b.n_datos);
  // Equal rows() output means the same values in the same order, not just the same count.
  EXPECT_EQ(rows(a), rows(b));
  EXPECT_EQ(a.omitidas, (std::vector<long>{static_cast<long>(row + 1)}));
}

TEST(LoadDataFile, DecimalPointWhateverTheLocale) {
  const char* name = "es_ES.UTF-8";
  // The test is skipped where the system has no Spanish locale, whose decimal separator is a
  // comma.
  if (std::setlocale(LC_ALL, name) == nullptr) GTEST_SKIP() << "no " << name << " locale";
  const std::locale before = std::locale::global(std::locale(name));
  // Makes sure the locale really uses a comma, so a reader that followed the locale would misread
  // "12.5".
  ASSERT_EQ(*std::localeconv()->decimal_point, ',');
  TempFiles files;
  Workspace s;
  const LoadResult r = nalvi::load_data_file(s, files.write("1,12.5\n2,20.25\n3,1.5e1\n"));
  // Both the C++ global locale and the C locale are set back before the ASSERT below, because a
  // failing ASSERT returns at once and would otherwise leave the comma locale on for later tests.
  std::locale::global(before);
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(r, LoadResult::Loaded);
  EXPECT_EQ(s.talla(1).num, 12.5);
  EXPECT_EQ(s.talla(2).num, 20.25);
  EXPECT_EQ(s.talla(3).num, 15.0);
}

}  // namespace

namespace {

// Every length reads as the double strtod gives (the C library's correctly
// rounded reading): short decimals, 15 and 16 digits, leading zeros, signs,
// exponents, many decimals. Enough rows that fields straddle the reader's
// chunks, with every line end; the ages 1..n keep the rows in file order.
TEST(LoadDataFile, NumbersReadAsTheCorrectlyRoundedDouble) {
  // A fixed seed gives the same texts on every run, so a failure can be reproduced.
  std::mt19937_64 rng(2026);
  std::vector<std::string> texts = {"0",
                                    "-0",
                                    "+7",
                                    "007.50",
                                    ".5",
                                    "5.",
                                    "0.1",
                                    "0.0821",
                                    "123456789012345",
                                    "1234567890123456",
                                    "0.000000000000001",
                                    "9007199254740993",
                                    "1e3",
                                    "2.5E-3",
                                    "00000000000000012.5",
                                    "999999999999999.9"};
  while (texts.size() < 30000) {
    // Each random text has 1 to 18 digits, and a point goes at a random place or nowhere: a draw
    // equal to the length adds none. For "4812", a draw of 1 gives "4.812" and a draw of 4 leaves
    // "4812".
    const int digits = 1 + static_cast<int>(rng() % 18);
    std::string t;
    for (int d = 0; d < digits; ++d) t += static_cast<char>('0' + rng() % 10);
    const auto point = rng() % (t.size() + 1);
    if (point < t.size()) t.insert(point, ".");
    texts.push_back(t);
  }
  const char* const breaks[] = {"\n", "\r\n", "\r", "\n\r"};
  std::string content;
  // The ages 1..n keep the file order, and the four line ends take turns row by row.
  for (std::size_t i = 0; i < texts.size(); ++i) content += std::to_string(i + 1) + "," + texts[i] + breaks[i % 4];
  // The file must be longer than 3 << 16 = 196608 bytes.
  ASSERT_GT(content.size(), std::size_t{3} << 16);
  TempFiles files;
  Workspace s;
  ASSERT_EQ(nalvi::load_data_file(s, files.write(content)), LoadResult::Loaded);
  ASSERT_EQ(s.n_datos, static_cast<int>(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // strtod serves as the reference reading for each text.
    const double expected = std::strtod(texts[i].c_str(), nullptr);
    const double got = s.talla(static_cast<int>(i) + 1).num;
    // Comparing bit patterns rather than doubles tells -0 from 0 and catches a difference in the
    // last bit.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << texts[i];
  }
}

}  // namespace
