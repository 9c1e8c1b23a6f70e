// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nalvi::fuzz {

// A folder of this process under the system's temporary folder, made once;
// every file a fuzz run reads or writes lives in it.
const std::string& work_dir();

// Writes `size` bytes to `path`, replacing it.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);

// Writes the input as the data file of a run and returns its path.
std::string write_input(const std::uint8_t* data, std::size_t size);

}  // namespace nalvi::fuzz
