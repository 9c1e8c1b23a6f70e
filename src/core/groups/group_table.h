// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/groups/group_analysis.h"
#include "core/import/importer.h"

// One table split into groups by the text of one of its columns ("sexo",
// "zona", "año"): the file read with the importer's settings, each row's age,
// length and frequency as the importer reads them, the group column's text
// as its label. Groups are not bound by the loaded data's row limit.
namespace nalvi::groups {

struct GroupTable {
  std::vector<GroupData> groups;  // in order of first appearance
  long omitted = 0;               // rows left out: missing age or length, or no label
  std::vector<std::string> header;
  int column = 0;  // the group column, 1-based
};

// The column named by `which`: its 1-based number, or a header name (blanks
// around it and case ignored). Throws Failure when there is no such column.
int group_column(const std::vector<std::string>& header, int columns, const std::string& which);

// Reads `bytes` with `settings` and splits the rows by the group column.
// Weighted rows count the whole part of their frequency (0 below 1). A
// detected (not chosen) frequency column that is the group column is no
// frequency column. Throws Failure with the importer's first problem, or when
// the column is the age, length or frequency column.
GroupTable read_group_table(std::string_view bytes, ImportSettings settings, const std::string& which, bool weighted,
                            bool frequency_chosen = false);

}  // namespace nalvi::groups
