// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/importer.h"

// Tag-recapture records: the length at tagging L1, at recapture L2 and the
// time at liberty, given as a number of days (weeks, months, years), as the
// two dates, or as the two times in decimal years.
namespace nalvi::tags {

enum class TimeUnit { Days, Weeks, Months, Years };
enum class TimeForm { Liberty, Dates, DecimalYears };

// 1-based columns; 0 = not in the file.
struct TagColumns {
  int l1 = 1;
  int l2 = 2;
  int liberty = 3;
  int start = 0;  // date or decimal year at tagging
  int end = 0;    // date or decimal year at recapture
};

struct TagSettings {
  ImportSettings table;  // separator, decimal comma, header lines, encoding
  TagColumns columns;
  TimeForm form = TimeForm::Liberty;
  TimeUnit unit = TimeUnit::Days;
};

struct TagRecord {
  long line = 0;
  double l1 = 0.0;
  double l2 = 0.0;
  double dt = 0.0;           // years at liberty
  std::optional<double> t1;  // decimal years (from dates or given), for seasonal growth
  std::optional<double> t2;
  double increment() const { return l2 - l1; }
};

struct TagData {
  std::vector<TagRecord> records;
  std::vector<long> missing_lines;   // a blank, NA, NaN, N/A, - or . in a chosen column
  std::vector<long> not_at_liberty;  // zero or negative time at liberty
  int negative_increments = 0;       // kept: measurement error
  bool has_times() const { return !records.empty() && records.front().t1.has_value(); }
  // Every line left out, in file order.
  std::vector<long> left_out() const;
};

// Days per year used for days, weeks and dates (the Julian year).
inline constexpr double kDaysPerYear = 365.25;

// The settings proposed for these bytes: the importer's separator, decimal
// comma and header detection, and the columns named in the header
// (talla_marcado, talla_recaptura, dias_libertad, fecha_marcado,
// fecha_recaptura, L1, L2, days_at_liberty, date_release, ...).
TagSettings detect_tag_settings(std::string_view bytes);

// Every record. Throws Failure on a field that is neither a number (or date)
// nor a missing-value mark, naming its line.
TagData read_tag_data(std::string_view bytes, const TagSettings& settings);

// A date as ISO (2021-03-15, 2021/3/15) or day/month/year (15/3/2021,
// 15-03-2021): days since 1970-01-01, or nothing.
std::optional<long> parse_date(std::string_view text);

// The unit's Spanish name as nalvi-cli takes it: "dias", "semanas", "meses", "años".
std::optional<TimeUnit> unit_named(std::string_view name);

}  // namespace nalvi::tags
