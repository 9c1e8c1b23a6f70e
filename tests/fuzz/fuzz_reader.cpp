// SPDX-License-Identifier: GPL-3.0-or-later
// The data reader on any bytes: it either loads records it can sort or throws
// Failure; nothing else (crash, hang, sanitizer report) is acceptable.
#include <cstddef>
#include <cstdint>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = nalvi::fuzz::write_input(data, size);
  nalvi::Workspace s;
  try {
    if (nalvi::load_data_file(s, path) == nalvi::LoadResult::Loaded) {
      if (s.n_datos < 3) __builtin_trap();
      for (int i = 2; i <= s.n_datos; ++i) {
        if (s.edad(i - 1).num > s.edad(i).num) __builtin_trap();  // the sort left them in order
      }
    }
  } catch (const nalvi::Failure&) {
  }
  return 0;
}
