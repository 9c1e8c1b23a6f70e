// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "core/data/state.h"
#include "core/groups/group_analysis.h"

// The group comparison as the window and nalvi-cli present it: groups from
// loaded files, the level as typed, and the results as tables of text.
namespace nalvi::groups {

// The confidence level as a typed number: blanks around it ignored, a decimal
// comma or point, an exponent allowed. Anything else, and a level outside
// (0, 1), is a Failure quoting the text.
double read_level(const std::string& text);

// The rows of a loaded file as one group: unweighted every row counts once;
// weighted each row counts the whole part of its frequency (0 below 1), as
// the weighted fit counts it. Weighted needs a frequency column (Failure
// naming the group).
GroupData group_from(const Workspace& s, const std::string& name, bool weighted);

// The loaded data split by their group column (the importer's "grupo"), one
// group per label in the order the labels first appear; weighted as above.
// Empty when the loaded data have no group column.
std::vector<GroupData> groups_from_loaded(const Workspace& s, bool weighted);

// The models: one row per model and group with the estimates, their standard
// errors and, on the model's first row, S, the test against the general model
// (df, χ², its p, F, its p), log-likelihood, parameters, AICc and Akaike weight.
// Numbers with `significant` digits, or in full precision (the shortest text
// that reads back exactly) when it is 0.
std::vector<std::vector<std::string>> model_table(const GroupAnalysis& a, int significant);

// Every nested pair of models: wider, narrower, df, χ², p, F, p.
std::vector<std::vector<std::string>> nested_table(const GroupAnalysis& a, int significant);

// Pairwise tests (k > 2): groups, parameter, χ², p, p (Holm).
std::vector<std::vector<std::string>> pair_table(const GroupAnalysis& a, int significant);

// Each group's estimates of the general model, under the pooled variance and
// under its own: value, SE, Wald and profile intervals.
std::vector<std::vector<std::string>> estimate_table(const GroupAnalysis& a, int significant);

// The per-stratum fits: N, each parameter with SE and profile interval, s,
// AICc, φ′, converged.
std::vector<std::vector<std::string>> strata_table(const std::vector<Stratum>& strata, const CurveModel& model,
                                                   int significant);

// A table as delimited text: cells holding the separator, a quote or a line
// break are quoted (quotes doubled); lines end with CR LF.
std::string delimited_text(const std::vector<std::vector<std::string>>& rows, char separator);

// Every table of the comparison, separated by empty lines, then the reading.
std::string comparison_text(const GroupAnalysis& a, char separator, int significant);

}  // namespace nalvi::groups
