// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/importer.h"

// Length-frequency samples: counts by length class on several sampling dates,
// the data of ELEFAN and Powell-Wetherall. Kept apart from the age-length data.
namespace nalvi::lfq {

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;
};

// The date as a decimal year: year + (day of year − 1) / days of that year,
// so 1 January is the whole year and 2 July 2021 is 2021.4986.
double decimal_year(const Date& d);

// "YYYY-MM-DD".
std::string iso_text(const Date& d);

// A date written "YYYY-MM-DD" (or with '/') or "D/M/YYYY" (or with '-' or '.');
// false when the text is no valid date.
bool parse_date(std::string_view text, Date& out);

struct LengthFrequency {
  std::vector<Date> dates;                  // increasing
  std::vector<double> times;                // decimal years of the dates
  std::vector<double> midpoints;            // class midpoints, increasing, equal widths
  std::vector<std::vector<double>> counts;  // counts[date][class]

  std::size_t samples() const { return dates.size(); }
  std::size_t classes() const { return midpoints.size(); }
  double width() const { return midpoints.size() > 1 ? midpoints[1] - midpoints[0] : 1.0; }
  double total(std::size_t sample) const;
};

enum class Layout {
  Long,        // date, class midpoint, count: one row per class and date
  Wide,        // class midpoints, then one column of counts per date (dates in the header)
  Individual,  // date, length: one row per fish, binned at a chosen width
};

struct ReadOptions {
  double class_width = 1.0;  // the width of the classes for individual lengths
  // Unset: as the importer detects them.
  std::optional<Separator> separator;
  std::optional<bool> decimal_comma;
};

struct ReadResult {
  LengthFrequency data;
  Layout layout = Layout::Long;
  int rows = 0;  // data rows read
  // Lines of the rows left out for a missing date, class or length, and the
  // count of rows whose missing count was taken as 0.
  std::vector<long> omitted;
  int without_count = 0;
};

// What the read left out or took as 0, as one message, or "" when nothing.
std::string omitted_text(const ReadResult& r);

// Reads a length-frequency table in any of the three layouts; the separator
// and the decimal comma are detected as the importer detects them. A missing
// count is 0; a row missing its date, class or length is left out. Throws Failure naming the row or the classes at
// fault.
ReadResult read_length_frequency(std::string_view bytes, const ReadOptions& options = {});
ReadResult load_length_frequency(const std::string& path, const ReadOptions& options = {});

// Checks what every method needs (two classes, one sample with fish) and
// assembles a data set from loose parts (sorted by date).
LengthFrequency make_length_frequency(std::vector<Date> dates, std::vector<double> midpoints,
                                      std::vector<std::vector<double>> counts);

const char* layout_name(Layout layout);

}  // namespace nalvi::lfq
