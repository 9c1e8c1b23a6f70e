// SPDX-License-Identifier: GPL-3.0-or-later
// The bootstrap when its worker threads cannot all be started (a process
// limit): the remaining threads, down to the calling one, do the work, and
// the result is the one any thread count gives.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"

namespace nalvi::analysis {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define NALVI_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NALVI_NO_ADDRESS_LIMIT 1
#endif
#endif

// The process's address space in bytes, from /proc/self/statm.
long long address_space() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long long pages = 0;
  if (f == nullptr || std::fscanf(f, "%lld", &pages) != 1) std::abort();
  std::fclose(f);
  return pages * ::sysconf(_SC_PAGESIZE);
}

// In a child process: the address space capped a little above what is in use,
// so that no thread stack (8 MB, or 2 MB at the least) can be mapped, then
// with room for one stack; the bootstrap asked for 4 threads must still give
// the single-thread result. Exits 0 when it does.
// (Unused where the sanitizers forbid capping the address space.)
[[maybe_unused]] void bootstrap_under_address_limit(const Sample& sample, const Vec3& optimum,
                                                    const BootstrapResult& reference) {
  // Room for one 8 MB stack first, then for none; a limit is only lowered.
  long long previous = -1;
  for (long long headroom : {12LL << 20, 1LL << 20}) {
    long long limit = address_space() + headroom;
    if (previous >= 0 && limit > previous) limit = previous;
    previous = limit;
    const rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
    const BootstrapResult b = run_bootstrap(sample, optimum, 60, 5, 0.95, 4);
    if (b.done != 60 || b.estimates != reference.estimates || b.failed != reference.failed) std::_Exit(2);
  }
  std::_Exit(0);
}

TEST(BootstrapThreads, ThreadsThatCannotStartLeaveTheResultUnchanged) {
#ifdef NALVI_NO_ADDRESS_LIMIT
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  Workspace s;
  ASSERT_EQ(load_data_file(s, std::string(NALVI_TEST_DATA) + "/nl_perca.csv"), LoadResult::Loaded);
  const Sample sample = make_sample(s, false);
  const Optimum opt = fit_growth(sample, suggest_start(sample).b);
  const BootstrapResult reference = run_bootstrap(sample, opt.params, 60, 5, 0.95, 1);
  ASSERT_EQ(reference.done, 60);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(bootstrap_under_address_limit(sample, opt.params, reference), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace nalvi::analysis
