// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/groups/group_table.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "core/data/failure.h"

namespace nalvi::groups {
namespace {

// Strips blanks, tabs and double quotes from both ends, plus a trailing CR, then lowercases only
// ASCII letters; for example ` "Sexo"\r` becomes `sexo`, so header names match `which` regardless
// of quoting or case.
std::string trimmed_lower(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\r')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Unlike trimmed_lower, it keeps case and removes only one enclosing pair of quotes after trimming
// blanks, so `" M "` becomes ` M ` with its inner blanks kept; the result is the label that names
// a group.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

}  // namespace

// Text that reads wholly as an integer is a column number; text such as "2a" falls through to the
// header name lookup. When two header names match, the first one wins.
int group_column(const std::vector<std::string>& header, int columns, const std::string& which) {
  int number = 0;
  const auto r = std::from_chars(which.data(), which.data() + which.size(), number);
  if (r.ec == std::errc() && r.ptr == which.data() + which.size()) {
    // The bound is the wider of the data and the header, so a header column with no data below it
    // is still accepted.
    if (number < 1 || number > std::max<int>(columns, static_cast<int>(header.size()))) {
      throw Failure("La columna de grupo " + which + " no existe: la tabla tiene " + std::to_string(columns) +
                    " columnas.");
    }
    return number;
  }
  const std::string want = trimmed_lower(which);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (trimmed_lower(header[i]) == want) return static_cast<int>(i) + 1;
  }
  throw Failure("No hay ninguna columna llamada «" + which + "» en el encabezado de la tabla.");
}

GroupTable read_group_table(std::string_view bytes, ImportSettings settings, const std::string& which, bool weighted,
                            bool frequency_chosen) {
  // Only a detected frequency column is dropped when it coincides with the group column. A preview
  // that keeps no rows is enough to learn the header and the column count.
  if (!frequency_chosen && settings.frequency_column > 0) {
    // The header and the column count come first, so the group column can be
    // told before the rows are read.
    const ImportPreview head = preview_import(bytes, settings, 0);
    if (group_column(head.header, head.columns, which) == settings.frequency_column) settings.frequency_column = 0;
  }
  // The settings are checked here, after the frequency column may have been set to 0.
  if (const std::string problem = settings_problem(settings); !problem.empty()) throw Failure(problem);
  // The maximum row limit keeps every row, so groups are not cut short.
  const ImportPreview p = preview_import(bytes, settings, std::numeric_limits<std::size_t>::max());
  if (!p.problem.empty()) throw Failure(p.problem);
  // This also catches a frequency column that was dropped above because it was the group column.
  if (weighted && settings.frequency_column == 0) {
    throw Failure("La tabla no tiene columna de frecuencias: la comparación ponderada no es posible.");
  }
  GroupTable t;
  t.header = p.header;
  t.column = group_column(p.header, p.columns, which);
  if (t.column == settings.age_column || t.column == settings.length_column || t.column == settings.frequency_column) {
    throw Failure("La columna de grupo no puede ser la de la edad, la talla o la frecuencia.");
  }
  std::map<std::string, std::size_t> index;
  for (const PreviewRow& r : p.rows) {
    const ImportedRow& row = *r.row;
    const std::size_t c = static_cast<std::size_t>(t.column - 1);
    // A line shorter than the group column yields an empty label, which counts the row as omitted.
    const std::string label = c < r.fields.size() ? trimmed(r.fields[c]) : std::string();
    if (row.age.blank || row.length.blank || label.empty()) {
      ++t.omitted;
      continue;
    }
    double w = 1.0;
    // Frequency 3.7 weighs 3, while 0.5 or a blank weighs 0; unweighted rows always weigh 1.
    if (weighted) w = !row.frequency.blank && row.frequency.num >= 1.0 ? std::floor(row.frequency.num) : 0.0;
    // try_emplace stores the next group index only on a label's first appearance, which keeps
    // groups in order of first appearance. Labels match exactly, so "M" and "m" are separate
    // groups.
    auto [it, added] = index.try_emplace(label, t.groups.size());
    if (added) t.groups.push_back(GroupData{label, {}, {}, {}});
    GroupData& g = t.groups[it->second];
    g.age.push_back(row.age.num);
    g.length.push_back(row.length.num);
    g.weight.push_back(w);
  }
  if (t.groups.size() < 2) {
    throw Failure("La columna de grupo tiene " + std::to_string(t.groups.size()) +
                  (t.groups.size() == 1 ? " valor" : " valores") + ": hacen falta al menos dos grupos.");
  }
  return t;
}

}  // namespace nalvi::groups
