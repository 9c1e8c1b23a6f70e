// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lfq/length_frequency.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/import/importer.h"

namespace nalvi::lfq {
namespace {

// Gregorian rule: years divisible by 4 are leap except centuries, unless divisible by 400, so 1900
// is not leap and 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly; parse_date checks the month
// before calling this.
int days_in_month(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Strips blanks, tabs and double quotes from both ends only, so a quoted field such as "12" reads
// as 12 while inner quotes stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"')) s.remove_suffix(1);
  return s;
}

// At most four characters, and the whole text must be consumed, so "12a" or a five-digit number
// fails.
bool whole(std::string_view s, int& v) {
  if (s.empty() || s.size() > 4) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Keeps empty fields: "a,,b" gives three fields, a trailing separator gives a trailing empty
// field, and empty text gives one empty field.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// The fields of one line; runs of blanks separate them for Spaces.
std::vector<std::string> fields_of(std::string_view line, Separator sep) {
  std::vector<std::string> out;
  if (sep == Separator::Spaces) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      const std::size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      // Only non-empty tokens are kept, so leading, trailing or repeated blanks never produce
      // empty fields, unlike the other separators.
      if (i > start) out.emplace_back(trim(line.substr(start, i - start)));
    }
    return out;
  }
  // Any separator other than comma or semicolon is taken as a tab here.
  const char c = sep == Separator::Comma ? ',' : sep == Separator::Semicolon ? ';' : '\t';
  for (std::string_view f : split(line, c)) out.emplace_back(trim(f));
  return out;
}

bool missing_text(std::string_view f) { return f.empty() || is_missing_mark(f); }

// A whole field as a number, with the detected decimal separator.
bool number(std::string_view f, bool decimal_comma, double& v) {
  // Copied so a decimal comma can be replaced, e.g. "1,5" becomes 1.5; a leading '+' is dropped
  // because from_chars rejects it, and isfinite refuses "inf" and "nan", which from_chars would
  // accept.
  std::string text(f);
  if (decimal_comma) std::replace(text.begin(), text.end(), ',', '.');
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v);
}

struct Line {
  // The 1-based physical line in the file, kept for error messages and the omitted list.
  int number = 0;
  std::vector<std::string> fields;
};

std::string at_line(int n) { return " (línea " + std::to_string(n) + ")"; }

// Class midpoints with equal widths: the width is the commonest distance
// between neighbours (the smaller on a tie); `fill` accepts gaps that are whole multiples of it
// (classes where no sample has fish) and adds them.
std::vector<double> checked_midpoints(std::vector<double> mids, bool fill) {
  std::sort(mids.begin(), mids.end());
  mids.erase(std::unique(mids.begin(), mids.end()), mids.end());
  if (mids.size() < 2) throw Failure("Hacen falta al menos dos clases de talla.");
  // Tolerance relative to the largest midpoint, so floating midpoints such as 0.1 steps compare as
  // equal gaps.
  const double tol = 1e-9 * std::max(1.0, std::abs(mids.back()));
  double w = mids[1] - mids[0];
  int best = 0;
  // For each gap, counts how many gaps match it; the most frequent wins and a tie goes to the
  // smaller. With 10, 12, 14, 18 the gaps are 2, 2, 4, so the width is 2; with gaps 2 and 3 once
  // each, the width is 2.
  for (std::size_t i = 1; i < mids.size(); ++i) {
    const double d = mids[i] - mids[i - 1];
    int same = 0;
    for (std::size_t j = 1; j < mids.size(); ++j) same += std::abs(mids[j] - mids[j - 1] - d) <= tol;
    if (same > best || (same == best && d < w)) {
      best = same;
      w = d;
    }
  }
  std::vector<double> out{mids.front()};
  for (std::size_t i = 1; i < mids.size(); ++i) {
    const double d = mids[i] - mids[i - 1];
    const double steps = std::round(d / w);
    // A gap of exactly w passes; with fill, a whole multiple also passes and its interior
    // midpoints are inserted. In 10, 12, 14, 18 the gap 4 is 2 steps, so 16 is added. A gap below
    // w rounds to 0 steps and fails.
    if (std::abs(d - w) <= tol || (fill && steps >= 1.0 && std::abs(d - steps * w) <= tol * steps)) {
      for (int s = 1; s < static_cast<int>(steps); ++s) out.push_back(mids[i - 1] + s * w);
      out.push_back(mids[i]);
      continue;
    }
    throw Failure("Las clases de talla no tienen la misma amplitud: de " + shortest_text(mids[i - 1]) + " a " +
                  shortest_text(mids[i]) + " hay " + shortest_text(d) + ", entre las demás " + shortest_text(w) + ".");
  }
  return out;
}

// Index of the first midpoint not below m − tol; for a value taken from mids that is its own
// class, and any value above every midpoint gives mids.size().
std::size_t class_index(const std::vector<double>& mids, double m) {
  const double tol = 1e-9 * std::max(1.0, std::abs(mids.back()));
  auto it = std::lower_bound(mids.begin(), mids.end(), m - tol);
  return static_cast<std::size_t>(it - mids.begin());
}

}  // namespace

double decimal_year(const Date& d) {
  // Zero-based day of the year: 1 March 2020 gives 31 + 29 = 60 days, and 60 / 366 puts it at
  // 2020.1639.
  int yday = d.day - 1;
  for (int m = 1; m < d.month; ++m) yday += days_in_month(d.year, m);
  return d.year + static_cast<double>(yday) / (leap(d.year) ? 366.0 : 365.0);
}

std::string iso_text(const Date& d) {
  char buf[16];
  // Zero-padded, so {2021, 7, 2} prints as "2021-07-02".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

bool parse_date(std::string_view text, Date& out) {
  text = trim(text);
  // The first separator that splits the text into exactly three parts decides; if those parts are
  // not whole numbers the result is false at once, and no later separator is tried.
  for (char sep : {'-', '/', '.'}) {
    const auto parts = split(text, sep);
    if (parts.size() != 3) continue;
    int a = 0, b = 0, c = 0;
    if (!whole(parts[0], a) || !whole(parts[1], b) || !whole(parts[2], c)) return false;
    Date d;
    // Year first is accepted only with '-' or '/', so "2021.07.02" is rejected, while "02.07.2021"
    // gives 2 July 2021; a two-digit year in either position fails.
    if (parts[0].size() == 4 && sep != '.') {
      d = {a, b, c};
    } else if (parts[2].size() == 4) {
      d = {c, b, a};
    } else {
      return false;
    }
    // The month is checked first, and the short-circuit keeps days_in_month from indexing outside
    // its table.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > days_in_month(d.year, d.month)) return false;
    out = d;
    return true;
  }
  return false;
}

double LengthFrequency::total(std::size_t sample) const {
  return std::accumulate(counts[sample].begin(), counts[sample].end(), 0.0);
}

const char* layout_name(Layout layout) {
  switch (layout) {
    case Layout::Long:
      return "largo";
    case Layout::Wide:
      return "ancho";
    case Layout::Individual:
      return "individual";
  }
  return "";
}

LengthFrequency make_length_frequency(std::vector<Date> dates, std::vector<double> midpoints,
                                      std::vector<std::vector<double>> counts) {
  // Dates are sorted through an index so each count row moves with its date; equal dates end up
  // adjacent, which is how the duplicate check below finds them.
  std::vector<std::size_t> order(dates.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dates[a] < dates[b]; });
  LengthFrequency lf;
  lf.midpoints = std::move(midpoints);
  for (std::size_t i : order) {
    if (!lf.dates.empty() && lf.dates.back() == dates[i])
      throw Failure("La fecha " + iso_text(dates[i]) + " está repetida.");
    lf.dates.push_back(dates[i]);
    lf.times.push_back(decimal_year(dates[i]));
    lf.counts.push_back(std::move(counts[i]));
  }
  if (lf.dates.empty()) throw Failure("No hay ninguna muestra con fecha.");
  if (lf.midpoints.size() < 2) throw Failure("Hacen falta al menos dos clases de talla.");
  bool any = false;
  for (std::size_t s = 0; s < lf.samples(); ++s) {
    for (double c : lf.counts[s]) {
      if (c < 0.0) throw Failure("La muestra del " + iso_text(lf.dates[s]) + " tiene un conteo negativo.");
    }
    // The data set is refused only when every sample has a total of zero; single empty samples are
    // kept.
    any = any || lf.total(s) > 0.0;
  }
  if (!any) throw Failure("Ninguna muestra tiene peces.");
  return lf;
}

std::string omitted_text(const ReadResult& r) {
  return omitted_lines_text(r.omitted, "sin fecha o sin talla", r.without_count, "conteo");
}

ReadResult read_length_frequency(std::string_view bytes, const ReadOptions& options) {
  ImportSettings st = detect_settings(bytes);
  // Explicit options override what detect_settings found in the bytes.
  if (options.separator) st.separator = *options.separator;
  if (options.decimal_comma) st.decimal_comma = *options.decimal_comma;
  std::vector<Line> lines;
  {
    int n = 0;
    std::size_t start = 0;
    // A line ends at '\n', at '\r', or at "\r\n" taken once; the loop runs to bytes.size() so a
    // final line without a newline is read, and n counts every physical line so reported numbers
    // match the file.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      if (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') continue;
      ++n;
      std::string_view text = bytes.substr(start, i - start);
      if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      start = i + 1;
      const std::string_view t = trim(text);
      // Blank lines and lines starting with '#' are skipped but still numbered.
      if (t.empty() || t.front() == '#') continue;
      Line l{n, fields_of(text, st.separator)};
      while (!l.fields.empty() && l.fields.back().empty() && st.separator != Separator::Spaces) l.fields.pop_back();
      lines.push_back(std::move(l));
    }
  }
  if (lines.empty()) throw Failure("El archivo de frecuencias está vacío.");
  const bool dc = st.decimal_comma;

  ReadResult out;
  Date d;
  // Wide: a header whose fields after the first are all dates.
  const auto& head = lines.front().fields;
  // The first field of the header, e.g. a label, is ignored; every later field must be a date for
  // the table to be read as wide.
  const bool wide = head.size() >= 2 && std::all_of(head.begin() + 1, head.end(), [&](const std::string& f) {
                      Date x;
                      return parse_date(f, x);
                    });
  if (wide) {
    out.layout = Layout::Wide;
    std::vector<Date> dates;
    for (std::size_t j = 1; j < head.size(); ++j) {
      parse_date(head[j], d);
      dates.push_back(d);
    }
    std::vector<double> mids;
    std::vector<std::vector<double>> by_row;
    for (std::size_t r = 1; r < lines.size(); ++r) {
      const Line& l = lines[r];
      double m = 0.0;
      // A row without a class is left out and its line recorded.
      if (l.fields.empty() || missing_text(l.fields[0])) {
        out.omitted.push_back(l.number);
        continue;
      }
      if (!number(l.fields[0], dc, m)) {
        throw Failure("La clase de talla no es un número" + at_line(l.number) + ".");
      }
      // Fewer counts than dates, or missing count cells, leave those counts at 0; such cells are
      // not added to without_count.
      if (l.fields.size() > head.size()) throw Failure("Hay más conteos que fechas" + at_line(l.number) + ".");
      std::vector<double> row(dates.size(), 0.0);
      for (std::size_t j = 1; j < l.fields.size(); ++j) {
        if (missing_text(l.fields[j])) continue;
        if (!number(l.fields[j], dc, row[j - 1])) {
          throw Failure("El conteo \"" + l.fields[j] + "\" no es un número" + at_line(l.number) + ".");
        }
      }
      mids.push_back(m);
      by_row.push_back(std::move(row));
      ++out.rows;
    }
    std::vector<std::size_t> order(mids.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return mids[a] < mids[b]; });
    // Exact duplicate classes are rejected here because checked_midpoints would otherwise merge
    // them silently.
    for (std::size_t i = 1; i < order.size(); ++i) {
      if (mids[order[i]] == mids[order[i - 1]])
        throw Failure("La clase " + shortest_text(mids[order[i]]) + " está repetida.");
    }
    // Without fill, a gap throws, so classes equals the sorted mids one to one and row order[i]
    // can be written to class i below.
    const std::vector<double> classes = checked_midpoints(mids, false);
    std::vector<std::vector<double>> counts(dates.size(), std::vector<double>(classes.size(), 0.0));
    for (std::size_t i = 0; i < order.size(); ++i) {
      for (std::size_t j = 0; j < dates.size(); ++j) counts[j][i] = by_row[order[i]][j];
    }
    out.data = make_length_frequency(std::move(dates), classes, std::move(counts));
    return out;
  }

  // Long or individual: a first line whose first field has letters is a header.
  std::size_t first = 0;
  // A first field holding any ASCII letter, or a first line with no fields, is a header; dates
  // such as 2021-07-02 have no letters and count as data.
  if (lines.front().fields.empty() ||
      std::any_of(lines.front().fields[0].begin(), lines.front().fields[0].end(),
                  [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); })) {
    first = 1;
  }
  if (first >= lines.size()) throw Failure("El archivo de frecuencias no tiene datos.");
  // The first data line alone decides the layout: three or more fields is long, two is individual.
  const std::size_t width = lines[first].fields.size();
  if (width < 2) throw Failure("Cada fila necesita una fecha y una talla" + at_line(lines[first].number) + ".");
  out.layout = width >= 3 ? Layout::Long : Layout::Individual;
  struct Row {
    Date date;
    double length;
    double count;
  };
  std::vector<Row> rows;
  for (std::size_t r = first; r < lines.size(); ++r) {
    const Line& l = lines[r];
    Row row{};
    if (l.fields.size() < 2 || missing_text(l.fields[0]) || missing_text(l.fields[1])) {
      out.omitted.push_back(l.number);
      continue;
    }
    if (!parse_date(l.fields[0], row.date)) {
      throw Failure("La fecha \"" + (l.fields.empty() ? std::string() : l.fields[0]) +
                    "\" no es una fecha (AAAA-MM-DD o D/M/AAAA)" + at_line(l.number) + ".");
    }
    if (!number(l.fields[1], dc, row.length)) {
      throw Failure("La talla no es un número" + at_line(l.number) + ".");
    }
    // Each individual row is one fish; in the long layout a missing count is 0 and counted in
    // without_count.
    row.count = 1.0;
    if (out.layout == Layout::Long) {
      row.count = 0.0;
      if (l.fields.size() < 3 || missing_text(l.fields[2])) {
        ++out.without_count;
      } else if (!number(l.fields[2], dc, row.count)) {
        throw Failure("El conteo \"" + l.fields[2] + "\" no es un número" + at_line(l.number) + ".");
      }
      if (row.count < 0.0) throw Failure("El conteo es negativo" + at_line(l.number) + ".");
    }
    rows.push_back(row);
    ++out.rows;
  }
  if (rows.empty()) throw Failure("Ninguna fila tiene fecha y talla.");

  std::vector<double> mids;
  if (out.layout == Layout::Individual) {
    const double w = options.class_width;
    // The negated comparison also refuses a NaN width.
    if (!(w > 0.0) || !std::isfinite(w)) throw Failure("El ancho de clase debe ser mayor que cero.");
    double lo = rows.front().length, hi = lo;
    for (const Row& r : rows) {
      lo = std::min(lo, r.length);
      hi = std::max(hi, r.length);
    }
    // Classes [a, a + w) from the multiple of w at or below the shortest fish.
    const double start = std::floor(lo / w) * w;
    // Enough classes to reach the longest fish, and never fewer than two. With w = 2 and lengths
    // from 11.3 to 15.9, start is 10 and n is 3, so the midpoints are 11, 13 and 15.
    const auto n = static_cast<std::size_t>(std::floor((hi - start) / w)) + 1;
    for (std::size_t i = 0; i < std::max<std::size_t>(n, 2); ++i)
      mids.push_back(start + (static_cast<double>(i) + 0.5) * w);
    for (Row& r : rows) {
      const auto i = static_cast<std::size_t>(std::floor((r.length - start) / w));
      // Clamped so rounding at the top length cannot index past the last class.
      r.length = mids[std::min(i, mids.size() - 1)];
    }
  } else {
    for (const Row& r : rows) mids.push_back(r.length);
    // Gaps are filled here, so a class with no fish on any date still gets zero counts.
    mids = checked_midpoints(mids, true);
  }
  // The map orders dates and merges rows of one date; repeated rows for the same date and class
  // add their counts.
  std::map<Date, std::vector<double>> by_date;
  for (const Row& r : rows) {
    auto& v = by_date[r.date];
    if (v.empty()) v.assign(mids.size(), 0.0);
    v[class_index(mids, r.length)] += r.count;
  }
  std::vector<Date> dates;
  std::vector<std::vector<double>> counts;
  for (auto& [date, v] : by_date) {
    dates.push_back(date);
    counts.push_back(std::move(v));
  }
  // Dates here are unique map keys, so the duplicate-date check cannot fire, unlike a wide header
  // that repeats a date.
  out.data = make_length_frequency(std::move(dates), std::move(mids), std::move(counts));
  return out;
}

ReadResult load_length_frequency(const std::string& path, const ReadOptions& options) {
  // Reads the file's bytes through the importer, then parses them as above.
  return read_length_frequency(read_import_file(path), options);
}

}  // namespace nalvi::lfq
