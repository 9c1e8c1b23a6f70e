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
// the old rows[order[k]]. Call it once for every parallel array. Done in
// place, cycle by cycle, so no second copy of the rows is touched.
template <class T>
void apply_order(std::vector<T>& rows, const std::vector<int>& order) {
  if (rows.size() < order.size()) throw std::out_of_range("apply_order: fewer rows than the order");
  std::vector<bool> placed(order.size());
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (placed[start]) continue;
    T held = std::move(rows[start]);
    std::size_t k = start;
    for (;;) {
      placed[k] = true;
      const auto from = static_cast<std::size_t>(order[k]);
      if (from == start) {
        rows[k] = std::move(held);
        break;
      }
      rows[k] = std::move(rows[from]);
      k = from;
    }
  }
}

}  // namespace nalvi
