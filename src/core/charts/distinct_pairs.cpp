// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/charts/distinct_pairs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace nalvi {
namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v == 0.0 ? 0.0 : v); }

// splitmix64's finaliser: neighbouring ages and lengths differ in their low
// bits, which it spreads over the whole word.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  return h ^ (h >> 31);
}

}  // namespace

ChartPoints distinct_pairs(const std::vector<double>& x, const std::vector<double>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  ChartPoints out;
  std::vector<std::uint32_t> slot;  // 1 + index into out; 0 empty
  // Rows [from, to) into `out` through open addressing over a power-of-two
  // table at most half full: one pass, no allocation per pair.
  const auto count_rows = [&](std::size_t from, std::size_t to) {
    std::size_t size = 4;
    while (size < 2 * (to - from)) size *= 2;
    const std::size_t mask = size - 1;
    slot.assign(size, 0);
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t bx = bits(x[i]), by = bits(y[i]);
      for (std::size_t at = mix(bx ^ mix(by)) & mask;; at = (at + 1) & mask) {
        const std::uint32_t s = slot[at];
        if (s == 0) {
          out.x.push_back(x[i]);
          out.y.push_back(y[i]);
          out.count.push_back(1.0);
          slot[at] = static_cast<std::uint32_t>(out.x.size());
          break;
        }
        if (bits(out.x[s - 1]) == bx && bits(out.y[s - 1]) == by) {
          out.count[s - 1] += 1.0;
          break;
        }
      }
    }
  };
  // Loaded data are in order of age: then each age's rows are counted on
  // their own, in a table that stays in the cache, which makes a million rows
  // several times faster than one table for all of them. The order must be
  // strict for that (NaN compares false, so any non-finite age counts all
  // rows at once).
  bool ordered = true;
  for (std::size_t i = 0; i < n && ordered; ++i) {
    ordered = std::isfinite(x[i]) && (i == 0 || !(x[i] < x[i - 1]));
  }
  if (!ordered) {
    count_rows(0, n);
    return out;
  }
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && x[to] == x[from]) ++to;
    count_rows(from, to);
    from = to;
  }
  return out;
}

ChartPoints chart_points(std::vector<double> x, std::vector<double> y) {
  if (std::min(x.size(), y.size()) <= kEveryRowUpTo) return {std::move(x), std::move(y), {}};
  return distinct_pairs(x, y);
}

}  // namespace nalvi
