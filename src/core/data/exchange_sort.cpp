#include "core/data/exchange_sort.h"

#include <algorithm>
#include <numeric>

// Why it works. Take any key value v and only the rows with key <= v, in
// their original order. Every pass of the loop acts on that subsequence
// exactly as a pass of the same loop run on the subsequence alone (its
// records, the strict running minima, are the pass's records that are <= v;
// each moves to the next one's place and the smallest is placed). Within it,
// the rows of key v (the largest) move only when one of them is first: it
// then takes the place of the first smaller row. Reading the subsequence from
// the left with a queue of the v rows seen so far, a v row is pushed and each
// smaller row after the first v row moves the queue's front to its back; the
// queue at the end is the final order of the v rows. The rotations between
// pushes are counted with a Fenwick tree, and the queue is rebuilt backwards
// with a second one.

namespace nalvi {
namespace {

// Fenwick tree of counts over 0..n-1.
class Counts {
 public:
  explicit Counts(int n) : tree_(static_cast<std::size_t>(n) + 1, 0), n_(n) {}
  void add(int i, int d) {
    for (int k = i + 1; k <= n_; k += k & -k) tree_[static_cast<std::size_t>(k)] += d;
  }
  // Sum of counts over 0..i-1.
  int prefix(int i) const {
    int s = 0;
    for (int k = i; k > 0; k -= k & -k) s += tree_[static_cast<std::size_t>(k)];
    return s;
  }
  // Smallest index whose prefix sum through it reaches r + 1 (the r-th
  // present element, 0-based).
  int find(int r) const {
    int pos = 0, step = 1;
    while (step * 2 <= n_) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step <= n_ && tree_[static_cast<std::size_t>(pos + step)] <= r) {
        pos += step;
        r -= tree_[static_cast<std::size_t>(pos)];
      }
    }
    return pos;
  }

 private:
  std::vector<int> tree_;
  int n_;
};

}  // namespace

std::vector<int> exchange_sort_order(const std::vector<double>& keys) {
  const int n = static_cast<int>(keys.size());
  // The methods sort data that is already ascending after every load: one
  // pass settles it, and the loop exchanges nothing then.
  if (std::is_sorted(keys.begin(), keys.end())) {
    std::vector<int> identity(static_cast<std::size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    return identity;
  }
  std::vector<int> by_key(static_cast<std::size_t>(n));
  std::iota(by_key.begin(), by_key.end(), 0);
  // Ascending key, and original position within equal keys.
  std::stable_sort(by_key.begin(), by_key.end(), [&](int a, int b) {
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });

  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(n));
  Counts smaller(n);  // positions of the rows with a smaller key
  std::vector<int> rotations;
  for (int g = 0; g < n;) {
    int e = g + 1;
    while (e < n && !(keys[static_cast<std::size_t>(by_key[static_cast<std::size_t>(g)])] <
                      keys[static_cast<std::size_t>(by_key[static_cast<std::size_t>(e)])])) {
      ++e;
    }
    const int m = e - g;
    const int* rows = by_key.data() + g;  // this key's rows, in original order
    // Rotations after the i-th push: smaller rows between it and the next one
    // (or the end).
    rotations.assign(static_cast<std::size_t>(m), 0);
    for (int i = 0; i < m; ++i) {
      const int from = rows[i] + 1, to = i + 1 < m ? rows[i + 1] : n;
      rotations[static_cast<std::size_t>(i)] = smaller.prefix(to) - smaller.prefix(from);
    }
    // Backwards: the queue ends with its front at final slot 0. Undoing c
    // rotations moves the front's rank back by c; undoing a push removes the
    // element just before the front, which is where that row ends.
    std::vector<int> slot_row(static_cast<std::size_t>(m));
    Counts present(m);
    for (int i = 0; i < m; ++i) present.add(i, 1);
    long rank = 0;
    for (int i = m - 1; i >= 0; --i) {
      const long size = i + 1;
      rank = ((rank - rotations[static_cast<std::size_t>(i)]) % size + size) % size;
      const long pushed = (rank - 1 + size) % size;
      const int slot = present.find(static_cast<int>(pushed));
      slot_row[static_cast<std::size_t>(slot)] = rows[i];
      present.add(slot, -1);
      if (rank > 0) --rank;
    }
    order.insert(order.end(), slot_row.begin(), slot_row.end());
    for (int i = 0; i < m; ++i) smaller.add(rows[i], 1);
    g = e;
  }
  return order;
}

}  // namespace nalvi
