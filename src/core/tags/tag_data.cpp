// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/tags/tag_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "core/data/failure.h"

namespace nalvi::tags {
namespace {

// Only ASCII A–Z are changed. Other bytes, including those of multibyte UTF-8 characters, pass
// unchanged so header_key can still match them.
std::string lower(std::string_view s) {
  std::string out;
  for (char c : s) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// A header name as a key: lower case, up to a blank or a bracket ("L1 (mm)" -> "l1"),
// with "-" and "." read as "_" and Spanish accents dropped ("días" -> "dias").
std::string header_key(std::string_view name) {
  // Leading blanks and brackets are skipped, and the key ends at the first one after it starts. So
  // "Días en libertad" gives "dias", and names written with spaces keep only their first word.
  std::string key;
  const std::string l = lower(name);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const char c = l[i];
    if (c == ' ' || c == '(' || c == '[') {
      if (!key.empty()) break;
      continue;
    }
    if (c == '-' || c == '.') {
      key += '_';
    } else if (static_cast<unsigned char>(c) == 0xC3 && i + 1 < l.size()) {
      // Both bytes are consumed. A second byte not in the list drops the character from the key.
      const auto n = static_cast<unsigned char>(l[++i]);
      // á é í ó ú (either case) and ñ
      if (n == 0xA1 || n == 0x81) key += 'a';
      else if (n == 0xA9 || n == 0x89) key += 'e';
      else if (n == 0xAD || n == 0x8D) key += 'i';
      else if (n == 0xB3 || n == 0x93) key += 'o';
      else if (n == 0xBA || n == 0x9A) key += 'u';
      else if (n == 0xB1 || n == 0x91) key += 'n';
    } else {
      key += c;
    }
  }
  return key;
}

// Returns the 1-based column of the first name in list order that appears, so earlier names take
// priority over later ones. Returns 0 when none appears.
int column_named(const std::vector<std::string>& keys, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == n) return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

bool is_missing(std::string_view field) {
  const std::string l = lower(field);
  // The comparison is case-insensitive, and an empty field counts as missing. Only a lone "-" is a
  // marker, so "-5" still reads as a number.
  return l.empty() || l == "na" || l == "nan" || l == "n/a" || l == "-" || l == ".";
}

// The Gregorian leap-year rule.
bool leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1970-01-01 of a civil date (H. Hinnant's days_from_civil).
long days_from_civil(long y, long m, long d) {
  // Counting years from March puts the leap day at the end of the year, and 400-year eras with
  // floor division also handle negative years. For example, 1970-01-01 gives 0 and 2000-01-01
  // gives 10957 (30·365 + 7 leap days).
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date as a decimal year: the year plus the fraction of it elapsed at the
// start of the day (1 January = .0).
double decimal_year(long days) {
  // Find the year by stepping from an estimate.
  long y = 1970 + static_cast<long>(std::floor(static_cast<double>(days) / kDaysPerYear));
  while (days_from_civil(y, 1, 1) > days) --y;
  while (days_from_civil(y + 1, 1, 1) <= days) ++y;
  // The fraction uses the true length of the year. Day-of-year index 182 in a leap year gives y +
  // 182/366 ≈ y + 0.497.
  const long start = days_from_civil(y, 1, 1);
  return static_cast<double>(y) + static_cast<double>(days - start) / (leap(y) ? 366.0 : 365.0);
}

std::optional<long> whole(std::string_view s) {
  // Only unsigned digit strings are accepted. Nine digits at most keeps the value within a 32-bit
  // long.
  if (s.empty() || s.size() > 9) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

double years_per(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Days:
      return 1.0 / kDaysPerYear;
    case TimeUnit::Weeks:
      return 7.0 / kDaysPerYear;
    case TimeUnit::Months:
      return 1.0 / 12.0;
    case TimeUnit::Years:
      return 1.0;
  }
  // Reached only for an enum value outside the listed ones.
  return 1.0;
}

}  // namespace

// The missing and not-at-liberty line numbers are merged into one sorted list.
std::vector<long> TagData::left_out() const {
  std::vector<long> all = missing_lines;
  all.insert(all.end(), not_at_liberty.begin(), not_at_liberty.end());
  std::sort(all.begin(), all.end());
  return all;
}

std::optional<long> parse_date(std::string_view text) {
  std::array<std::string_view, 3> parts;
  std::size_t n = 0, start = 0;
  char sep = 0;
  // The text is split on "-" or "/". All separators must match, and a fourth part is rejected.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-' && text[i] != '/') continue;
    if (i < text.size()) {
      if (sep != 0 && text[i] != sep) return std::nullopt;
      sep = text[i];
    }
    if (n == 3) return std::nullopt;
    parts[n++] = text.substr(start, i - start);
    start = i + 1;
  }
  if (n != 3) return std::nullopt;
  std::optional<long> y, m, d;
  // A four-character first part means year-month-day; otherwise a four-character last part means
  // day-month-year. Any other layout leaves y unset and fails.
  if (parts[0].size() == 4) {
    y = whole(parts[0]), m = whole(parts[1]), d = whole(parts[2]);
  } else if (parts[2].size() == 4) {
    d = whole(parts[0]), m = whole(parts[1]), y = whole(parts[2]);
  }
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1) return std::nullopt;
  constexpr std::array<int, 12> month_days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February gains a day in leap years, so a day past the month's end is rejected.
  const long last = month_days[static_cast<std::size_t>(*m - 1)] + (*m == 2 && leap(*y) ? 1 : 0);
  if (*d > last) return std::nullopt;
  return days_from_civil(*y, *m, *d);
}

std::optional<TimeUnit> unit_named(std::string_view name) {
  // header_key makes the match case- and accent-insensitive: "Días" and "Años" become "dias" and
  // "anos".
  const std::string key = header_key(name);
  if (key == "dias") return TimeUnit::Days;
  if (key == "semanas") return TimeUnit::Weeks;
  if (key == "meses") return TimeUnit::Months;
  if (key == "anos") return TimeUnit::Years;
  return std::nullopt;
}

TagSettings detect_tag_settings(std::string_view bytes) {
  TagSettings st;
  st.table = detect_settings(bytes);
  const SplitTable t = split_table(bytes, st.table);
  std::vector<std::string> keys;
  for (const std::string& h : t.header) keys.push_back(header_key(h));
  // Keys are matched exactly, so the header must reduce to one of these names.
  const int l1 = column_named(keys, {"talla_marcado", "talla_marcaje", "longitud_marcado", "l1", "lm", "talla1",
                                     "length_release", "length_at_release", "release_length", "length_tagging",
                                     "length_at_tagging", "tag_length", "length1", "len1"});
  const int l2 = column_named(keys, {"talla_recaptura", "longitud_recaptura", "l2", "lr", "talla2", "length_recapture",
                                     "length_at_recapture", "recapture_length", "recap_length", "length2", "len2"});
  struct Named {
    const char* name;
    TimeUnit unit;
  };
  const std::array<Named, 16> liberty_names = {{{"dias_libertad", TimeUnit::Days},
                                                {"dias_en_libertad", TimeUnit::Days},
                                                {"dias", TimeUnit::Days},
                                                {"days_at_liberty", TimeUnit::Days},
                                                {"days_liberty", TimeUnit::Days},
                                                {"days", TimeUnit::Days},
                                                {"semanas_libertad", TimeUnit::Weeks},
                                                {"weeks_at_liberty", TimeUnit::Weeks},
                                                {"meses_libertad", TimeUnit::Months},
                                                {"months_at_liberty", TimeUnit::Months},
                                                {"anos_libertad", TimeUnit::Years},
                                                {"years_at_liberty", TimeUnit::Years},
                                                {"tiempo_libertad", TimeUnit::Years},
                                                {"time_at_liberty", TimeUnit::Years},
                                                {"dt", TimeUnit::Years},
                                                {"delta_t", TimeUnit::Years}}};
  int liberty = 0;
  // The first name in this list found in the header wins and fixes the unit. Generic names such as
  // "dt" are read as years.
  for (const Named& n : liberty_names) {
    if (const int c = column_named(keys, {n.name}); c > 0) {
      liberty = c;
      st.unit = n.unit;
      break;
    }
  }
  const int date1 = column_named(keys, {"fecha_marcado", "fecha_marcaje", "fecha1", "date_release", "release_date",
                                        "date_tagged", "tagging_date", "date_tagging", "date1"});
  const int date2 =
      column_named(keys, {"fecha_recaptura", "fecha2", "date_recapture", "recapture_date", "date_recaptured", "date2"});
  const int time1 = column_named(keys, {"tiempo_marcado", "t1", "time_release", "release_time", "time1"});
  const int time2 = column_named(keys, {"tiempo_recaptura", "t2", "time_recapture", "recapture_time", "time2"});
  // The existing column numbers are kept when no header matches.
  if (l1 > 0) st.columns.l1 = l1;
  if (l2 > 0) st.columns.l2 = l2;
  // Two date columns take precedence over two decimal-year columns, which take precedence over a
  // time-at-liberty column. Both two-column forms set the liberty column to 0.
  if (date1 > 0 && date2 > 0) {
    st.form = TimeForm::Dates;
    st.columns = {st.columns.l1, st.columns.l2, 0, date1, date2};
  } else if (time1 > 0 && time2 > 0) {
    st.form = TimeForm::DecimalYears;
    st.columns = {st.columns.l1, st.columns.l2, 0, time1, time2};
  } else if (liberty > 0) {
    st.columns.liberty = liberty;
  } else if (!t.lines.empty()) {
    // No names: L1, L2, then either the days at liberty or two dates.
    const auto& f = t.lines.front().fields;
    // The fallback looks only at the first data line: if its third and fourth fields both parse as
    // dates, columns 3 and 4 are used. Otherwise the existing settings are kept.
    if (f.size() >= 4 && parse_date(f[2]) && parse_date(f[3])) {
      st.form = TimeForm::Dates;
      st.columns = {st.columns.l1, st.columns.l2, 0, 3, 4};
    }
  }
  return st;
}

TagData read_tag_data(std::string_view bytes, const TagSettings& st) {
  if (const std::string problem = settings_problem(st.table); !problem.empty()) throw Failure(problem);
  const TagColumns& c = st.columns;
  const bool liberty = st.form == TimeForm::Liberty;
  // The column order matches v: L1, L2, then either the liberty value or the start and end times.
  std::vector<int> used = {c.l1, c.l2};
  if (liberty) used.push_back(c.liberty);
  else used.insert(used.end(), {c.start, c.end});
  // There are at most four columns. Each must be at least 1 and differ from the others.
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i] < 1) throw Failure("Las columnas se numeran desde 1.");
    for (std::size_t j = 0; j < i; ++j) {
      if (used[i] == used[j]) throw Failure("Cada dato de marcado debe estar en una columna distinta.");
    }
  }
  TagData data;
  const SplitTable table = split_table(bytes, st.table);
  for (const SplitLine& l : table.lines) {
    const std::string where = "En la línea " + std::to_string(l.line) + ", ";
    // L1, L2, then the time at liberty or the two times (dates as day numbers).
    std::array<double, 4> v{};
    bool missing = false;
    for (std::size_t k = 0; k < used.size(); ++k) {
      const int col = used[k];
      // A short line stops the whole read with an error, while a missing-value field only sets the
      // flag.
      if (static_cast<std::size_t>(col) > l.fields.size()) {
        throw Failure(where + "falta la columna " + std::to_string(col) + ".");
      }
      const std::string& text = l.fields[static_cast<std::size_t>(col - 1)];
      // The loop goes on after a missing field, so a malformed field later in the same line still
      // throws.
      if (is_missing(text)) {
        missing = true;
        continue;
      }
      if (k >= 2 && st.form == TimeForm::Dates) {
        const auto d = parse_date(text);
        if (!d)
          throw Failure(where + "el campo «" + text + "» de la columna " + std::to_string(col) + " no es una fecha.");
        v[k] = static_cast<double>(*d);
        continue;
      }
      // Lengths, liberty values and decimal years are all parsed as numbers, honouring the
      // decimal-comma setting.
      const auto x = import_number(text, st.table.decimal_comma);
      if (!x) {
        throw Failure(where + "el campo «" + text + "» de la columna " + std::to_string(col) + " no es un número.");
      }
      v[k] = *x;
    }
    // A line with any missing field is listed and produces no record.
    if (missing) {
      data.missing_lines.push_back(l.line);
      continue;
    }
    TagRecord r;
    r.line = l.line;
    r.l1 = v[0];
    r.l2 = v[1];
    switch (st.form) {
      case TimeForm::Liberty:
        r.dt = v[2] * years_per(st.unit);
        break;
      case TimeForm::Dates:
        // dt uses a fixed year length, while t1 and t2 use each year's own length, so dt can
        // differ slightly from t2 − t1.
        r.dt = (v[3] - v[2]) / kDaysPerYear;
        r.t1 = decimal_year(static_cast<long>(v[2]));
        r.t2 = decimal_year(static_cast<long>(v[3]));
        break;
      case TimeForm::DecimalYears:
        r.dt = v[3] - v[2];
        r.t1 = v[2];
        r.t2 = v[3];
        break;
    }
    // The negated test also catches NaN, along with zero and negative times.
    if (!(r.dt > 0.0)) {
      data.not_at_liberty.push_back(l.line);
      continue;
    }
    // Shrinking fish are counted but kept as records.
    if (r.l2 < r.l1) ++data.negative_increments;
    data.records.push_back(r);
  }
  return data;
}

}  // namespace nalvi::tags
