// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

// The order produced by the plain exchange double loop
//
//   for j = 0 .. n-1:
//     for i = j+1 .. n-1:
//       if key[i] < key[j]: exchange rows i and j
//
// (the same loop as "for i = 1..n-1, for j = i+1..n: if k(j) < k(i) exchange"),
// computed without its O(n²) comparisons. The result is ascending by key; rows
// of equal key end up in the order the loop leaves them in, which is not the
// order they started in (keys 2, 2, 1 on rows a, b, c end as c, b, a), so a
// stable sort would give different results.
namespace nalvi {

// order[k] is the 0-based index in `keys` of the row that the loop leaves at
// position k. Keys are compared with < only; they must not be NaN.
std::vector<int> exchange_sort_order(const std::vector<double>& keys);

// Rearranges the first order.size() elements of `rows` so that rows[k] becomes
// the old rows[order[k]]. Call it once for every parallel array. The rows are
// gathered into a new array: its reads are independent of each other, so the
// processor overlaps their cache misses, where following the permutation's
// cycles in place waits for each one in turn.
template <class T>
void apply_order(std::vector<T>& rows, const std::vector<int>& order) {
  if (rows.size() < order.size()) throw std::out_of_range("apply_order: fewer rows than the order");
  std::vector<T> sorted;
  sorted.reserve(rows.size());
  for (const int from : order) sorted.push_back(std::move(rows[static_cast<std::size_t>(from)]));
  for (std::size_t k = order.size(); k < rows.size(); ++k) sorted.push_back(std::move(rows[k]));
  rows.swap(sorted);
}

}  // namespace nalvi
