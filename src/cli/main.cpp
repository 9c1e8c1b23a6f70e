// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/cli_common.h"
#include "core/data/output_file.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Arrays of 4 MB and more (the rows of a large file) go back to the system
  // when freed. By default the allocator raises that bound to the largest
  // array freed so far, and later arrays then stay in the heap after use:
  // on a million rows a quarter more memory than the analysis ever holds.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
  // A standard stream started closed is opened read-only on /dev/null: no file
  // the program opens can then take its number (and receive the text meant for
  // standard output), and writing to it fails, so that is reported.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) {
      const int null = ::open("/dev/null", O_RDONLY);
      if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
      }
    }
  }
  const int status = nalvi::cli::run(argc, argv, std::cout, std::cerr);
  // run() flushed std::cout; this catches anything written to stdout directly.
  if (status != nalvi::cli::kRejected && std::fflush(stdout) != 0) {
    return nalvi::cli::reject(std::cerr, "No se pudo escribir la salida: " + nalvi::io_error_reason(errno) + ".");
  }
  return status;
}
