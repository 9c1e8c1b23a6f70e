// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// Fixture files live in tests/data; CMake passes the folder in.
inline std::string test_data(const std::string& name) { return std::string(NALVI_TEST_DATA) + "/" + name; }
