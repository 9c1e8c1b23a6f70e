// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Independent pieces of work on a few threads.
namespace nalvi {

inline int hardware_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

// fn(i) for every i < n, on up to `threads` threads, this one among them. A
// thread that cannot be started (a process limit) leaves its share to the
// others, down to this thread alone. The first exception thrown by fn stops
// the handing out of work and is thrown here once every thread has ended.
template <class Fn>
void for_each_index(std::size_t n, int threads, Fn&& fn) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mutex;
  const auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < n;) {
      try {
        fn(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
        next.store(n);
      }
    }
  };
  const std::size_t extra = std::min(n, static_cast<std::size_t>(std::max(threads, 1))) - (n > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  pool.reserve(extra);
  for (std::size_t k = 0; k < extra; ++k) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& t : pool) t.join();
  if (error) std::rethrow_exception(error);
}

// fn(i) for every i < n on up to `threads` threads, as for_each_index, but
// what piece i threw is returned in slot i instead of stopping the others:
// thrown in the order in which the pieces would have run one after another,
// the failure reported does not depend on the number of threads.
template <class Fn>
std::vector<std::exception_ptr> run_pieces(std::size_t n, int threads, Fn&& fn) {
  std::vector<std::exception_ptr> thrown(n);
  for_each_index(n, threads, [&](std::size_t i) {
    try {
      fn(i);
    } catch (...) {
      thrown[i] = std::current_exception();
    }
  });
  return thrown;
}

// Throws the first failure in piece order, if any.
inline void rethrow_first(std::span<const std::exception_ptr> thrown) {
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
}

// run_pieces, then the first failure in piece order thrown.
template <class Fn>
void side_by_side(std::size_t n, int threads, Fn&& fn) {
  rethrow_first(run_pieces(n, threads, std::forward<Fn>(fn)));
}

}  // namespace nalvi
