// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace nalvi::fuzz {

namespace {

void remove_work_dir() {
  std::error_code ec;
  std::filesystem::remove_all(work_dir(), ec);
}

}  // namespace

const std::string& work_dir() {
  // Never destroyed, so that the exit handler that removes it can still read it.
  static const std::string* const dir = [] {
    // Memory-backed when there is /dev/shm: every run writes and syncs files,
    // and a busy disk would stall runs past the time limit.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    auto* pattern = new std::string((base / "nalvi-fuzz-XXXXXX").string());
    if (::mkdtemp(pattern->data()) == nullptr) std::abort();
    std::atexit(remove_work_dir);
    return pattern;
  }();
  return *dir;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

std::string write_input(const std::uint8_t* data, std::size_t size) {
  const std::string path = work_dir() + "/datos.csv";
  write_file(path, data, size);
  return path;
}

}  // namespace nalvi::fuzz

// fontconfig keeps its configuration, read on the first text a chart draws,
// until the process ends: a one-time allocation of the system library, not a
// leak of a run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
