// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/tag_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/data/failure.h"
#include "support/test_data.h"

namespace nalvi::tags {
namespace {

// Detects the settings from the same bytes that are then parsed, so a fixture is read exactly as
// the import would guess it.
TagData read_fixture(const std::string& name) {
  const std::string bytes = read_import_file(test_data(name));
  return read_tag_data(bytes, detect_tag_settings(bytes));
}

TEST(TagData, DaysAtLibertyWithSpanishHeader) {
  const std::string bytes = read_import_file(test_data("tag_dias.csv"));
  const TagSettings st = detect_tag_settings(bytes);
  EXPECT_EQ(st.form, TimeForm::Liberty);
  EXPECT_EQ(st.unit, TimeUnit::Days);
  const TagData d = read_tag_data(bytes, st);
  ASSERT_EQ(d.records.size(), 16u);
  EXPECT_EQ(d.records[0].line, 2);
  EXPECT_DOUBLE_EQ(d.records[0].l1, 40.8);
  EXPECT_DOUBLE_EQ(d.records[0].l2, 53.3);
  EXPECT_DOUBLE_EQ(d.records[0].dt, 487.0 / 365.25);
  // A file with only time at liberty has no dates, so no record carries t1 or t2.
  EXPECT_FALSE(d.has_times());
  EXPECT_TRUE(d.left_out().empty());
}

// The lengths 56,4 and 66,4 in the file must come back as 56.4 and 66.4, and days still divide by
// 365.25.
TEST(TagData, SemicolonsDecimalCommaAndEnglishHeader) {
  const TagData d = read_fixture("tag_lineal.csv");
  ASSERT_EQ(d.records.size(), 12u);
  EXPECT_DOUBLE_EQ(d.records[0].l1, 56.4);
  EXPECT_DOUBLE_EQ(d.records[0].l2, 66.4);
  EXPECT_DOUBLE_EQ(d.records[0].dt, 496.0 / 365.25);
}

// Dates ISO and day/month/year in one file; a missing length and a recapture
// on the tagging day are left out with their lines; a shrinking fish is kept.
TEST(TagData, DatesMissingValuesAndTimeAtLiberty) {
  const TagData d = read_fixture("tag_fechas.tsv");
  ASSERT_EQ(d.records.size(), 61u);
  EXPECT_EQ(d.missing_lines, std::vector<long>{63});
  EXPECT_EQ(d.not_at_liberty, std::vector<long>{64});
  EXPECT_EQ(d.left_out(), (std::vector<long>{63, 64}));
  EXPECT_EQ(d.negative_increments, 1);
  ASSERT_TRUE(d.has_times());
  // Line 2: 2018-04-08 (day 98) to 2018-11-13 (day 317), 219 days.
  const TagRecord& r = d.records[0];
  // The time at liberty divides the day difference by 365.25, but t1 and t2 use the zero-based day
  // of the year over 365, so day 98 gives 97 / 365.
  EXPECT_DOUBLE_EQ(r.dt, 219.0 / 365.25);
  EXPECT_DOUBLE_EQ(*r.t1, 2018.0 + 97.0 / 365.0);
  EXPECT_DOUBLE_EQ(*r.t2, 2018.0 + 316.0 / 365.0);
}

TEST(TagData, MissingMarksAndUnits) {
  const std::string text =
      "L1,L2,semanas_libertad\n"
      "30,35,52\n"
      "NA,35,10\n"
      "30,nan,10\n"
      "30,35,N/A\n"
      "30,35,-\n"
      "30,35,.\n"
      "30,,10\n"
      "30,35,0\n"
      "30,35,-3\n"
      "40,39,26\n";
  const TagSettings st = detect_tag_settings(text);
  EXPECT_EQ(st.unit, TimeUnit::Weeks);
  const TagData d = read_tag_data(text, st);
  ASSERT_EQ(d.records.size(), 2u);
  EXPECT_DOUBLE_EQ(d.records[0].dt, 52.0 * 7.0 / 365.25);
  EXPECT_EQ(d.missing_lines, (std::vector<long>{3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(d.not_at_liberty, (std::vector<long>{9, 10}));
  EXPECT_EQ(d.negative_increments, 1);

  // Re-reading the same text with only the unit changed gives 52 months as 52 / 12 years.
  TagSettings months = st;
  months.unit = TimeUnit::Months;
  EXPECT_DOUBLE_EQ(read_tag_data(text, months).records[0].dt, 52.0 / 12.0);
}

TEST(TagData, DecimalYearsAndRefusals) {
  // With decimal years in t1 and t2, dt is their difference: 2002.75 - 2001.25 = 1.5.
  const std::string text = "l1\tl2\tt1\tt2\n30\t35\t2001.25\t2002.75\n";
  const TagData d = read_tag_data(text, detect_tag_settings(text));
  ASSERT_EQ(d.records.size(), 1u);
  EXPECT_DOUBLE_EQ(d.records[0].dt, 1.5);
  EXPECT_DOUBLE_EQ(*d.records[0].t1, 2001.25);

  // The refusal names the line counting the header and the column counting from 1.
  const std::string bad = "L1,L2,dias\n30,35,100\n30,treinta,100\n";
  try {
    read_tag_data(bad, detect_tag_settings(bad));
    FAIL() << "a word in a length column was read";
  } catch (const Failure& f) {
    EXPECT_EQ(f.description(), "En la línea 3, el campo «treinta» de la columna 2 no es un número.");
  }
}

TEST(TagData, Dates) {
  struct Case {
    const char* text;
    std::optional<long> days;
  };
  // Counts days from 1970-01-01. The cases accept '-' or '/' and day/month/year, reject 29
  // February outside a leap year, month 13, a missing day, a two-digit year and mixed separators.
  const Case cases[] = {{"1970-01-01", 0},  {"1970/1/2", 1},      {"2/1/1970", 1}, {"29/2/2020", 18321},
                        {"29/2/2019", {}},  {"2020-13-01", {}},   {"2020-01", {}}, {"1/2/20", {}},
                        {"2020-01/01", {}}, {"31/12/1999", 10956}};
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text), c.days) << c.text;
}

}  // namespace
}  // namespace nalvi::tags
