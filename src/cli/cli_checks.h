// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "core/data/state.h"

// Checks nalvi-cli makes before a computation, so that the user reads the
// cause in the data's terms instead of a failure far from it.
namespace nalvi::cli {

// The message for a file that starts with a UTF-16 byte-order mark (its
// fields would read as "?2?"), or nothing. A file that cannot be opened is
// left to the reader, which says why.
std::optional<std::string> utf16_problem(const std::string& path);

// With frequencies, the weighted fit counts a row's whole copies 1 ... f: when
// no row has a frequency of at least 1 nothing is left to fit. The message, or
// nothing.
std::optional<std::string> weighted_problem(const Workspace& s);

// A confidence level read from `text` that is a number in (0, 1) but so close
// to 1 that the two-sided quantile 1 - (1 - level) / 2 rounds to 1 (its
// interval would be infinite): the message, or nothing.
std::optional<std::string> level_problem(double level, const std::string& text);

}  // namespace nalvi::cli
