// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/exchange_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>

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

// Fenwick tree of counts over 0..n-1, laid out over the next power of two so
// that the descent in find needs no bounds check.
class Counts {
 public:
  explicit Counts(int n)
      : size_(static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(n, 1))))),
        tree_(static_cast<std::size_t>(size_) + 1, 0) {}
  // Every index 0..n-1 counted once.
  static Counts ones(int n) {
    Counts c(n);
    for (int k = 1; k <= c.size_; ++k) {
      const int low = k - (k & -k);  // the tree node k counts (low, k]
      c.tree_[static_cast<std::size_t>(k)] = std::max(0, std::min(k, n) - low);
    }
    return c;
  }
  void add(int i, int d) {
    for (int k = i + 1; k <= size_; k += k & -k) tree_[static_cast<std::size_t>(k)] += d;
  }
  // Sum of counts over 0..i-1.
  int prefix(int i) const {
    int s = 0;
    for (int k = i; k > 0; k -= k & -k) s += tree_[static_cast<std::size_t>(k)];
    return s;
  }
  // Smallest index whose prefix sum through it reaches r + 1 (the r-th
  // present element, 0-based). Written without branches on the counts, which
  // the processor cannot predict.
  int find(int r) const {
    int pos = 0;
    for (int step = size_ / 2; step > 0; step /= 2) {
      const int next = pos + step;
      const int count = tree_[static_cast<std::size_t>(next)];
      const bool take = count <= r;
      pos = take ? next : pos;
      r -= take ? count : 0;
    }
    return pos;
  }

 private:
  int size_;
  std::vector<int> tree_;
};

// A row's key as the double's bits turned so that unsigned order is numeric
// order (-0 as 0), with the row's number.
struct Keyed {
  std::uint64_t key;
  int row;
};

std::uint64_t ordered_bits(double key) {
  const auto bits = std::bit_cast<std::uint64_t>(key + 0.0);  // -0 + 0 is +0
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// The rows grouped by key: rows[start[r] .. start[r + 1]) are the rows of the
// r-th smallest key in their original order, and rank[p] is row p's r.
struct Ranked {
  std::vector<int> rows;
  std::vector<int> rank;
  std::vector<int> start;
};

// The rows in ascending key order, equal keys in their original row order:
// a stable radix sort on the keys' bits, a byte a pass, skipping the bytes
// every key shares (whole ages differ in two or three). Each row's key moves
// with it, so every pass reads its input in order.
std::vector<Keyed> sorted_by_key(const std::vector<double>& keys) {
  const std::size_t n = keys.size();
  std::vector<Keyed> a(n);
  std::array<std::array<std::uint32_t, 256>, 8> count{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t k = ordered_bits(keys[i]);
    a[i] = Keyed{k, static_cast<int>(i)};
    for (int d = 0; d < 8; ++d) ++count[static_cast<std::size_t>(d)][(k >> (8 * d)) & 0xFF];
  }
  std::vector<Keyed> b(n);
  for (int d = 0; d < 8; ++d) {
    auto& c = count[static_cast<std::size_t>(d)];
    if (c[(a[0].key >> (8 * d)) & 0xFF] == n) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& x : c) {
      const std::uint32_t here = x;
      x = sum;
      sum += here;
    }
    for (const Keyed& e : a) b[c[(e.key >> (8 * d)) & 0xFF]++] = e;
    a.swap(b);
  }
  return a;
}

Ranked ranked_by_sort(const std::vector<double>& keys) {
  const int n = static_cast<int>(keys.size());
  const std::vector<Keyed> by_key = sorted_by_key(keys);
  Ranked out;
  out.rows.resize(static_cast<std::size_t>(n));
  out.rank.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const Keyed& e = by_key[static_cast<std::size_t>(k)];
    if (k == 0 || by_key[static_cast<std::size_t>(k) - 1].key < e.key) out.start.push_back(k);
    out.rows[static_cast<std::size_t>(k)] = e.row;
    out.rank[static_cast<std::size_t>(e.row)] = static_cast<int>(out.start.size()) - 1;
  }
  out.start.push_back(n);
  return out;
}

// Keys with few distinct values (ages to the day: a few thousand among a
// million rows) are ranked through a small hash table and the rows placed by
// counting, which touches the rows twice instead of once per radix pass.
// Nothing when the keys turn out to have more than kFewKeys values.
constexpr std::size_t kFewKeys = std::size_t{1} << 15;

std::optional<Ranked> ranked_by_table(const std::vector<double>& keys) {
  const std::size_t n = keys.size();
  // At most half full.
  const std::size_t slots = std::bit_ceil(2 * std::max<std::size_t>(std::min(n, kFewKeys), 1));
  struct Slot {
    std::uint64_t key = 0;
    int id = -1;
  };
  std::vector<Slot> table(slots);
  std::vector<std::uint64_t> distinct;
  Ranked out;
  out.rank.resize(n);  // first each row's key id, in order of first sight
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint64_t k = ordered_bits(keys[p]);
    std::size_t h = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ULL) >> 48) & (slots - 1);
    while (table[h].id >= 0 && table[h].key != k) h = (h + 1) & (slots - 1);
    if (table[h].id < 0) {
      if (distinct.size() == kFewKeys) return std::nullopt;
      table[h] = Slot{k, static_cast<int>(distinct.size())};
      distinct.push_back(k);
    }
    out.rank[p] = table[h].id;
  }
  // Ids to ranks, and each rank's count.
  std::vector<int> by_value(distinct.size());
  std::iota(by_value.begin(), by_value.end(), 0);
  std::sort(by_value.begin(), by_value.end(), [&](int a, int b) {
    return distinct[static_cast<std::size_t>(a)] < distinct[static_cast<std::size_t>(b)];
  });
  std::vector<int> rank_of(distinct.size());
  for (std::size_t r = 0; r < by_value.size(); ++r)
    rank_of[static_cast<std::size_t>(by_value[r])] = static_cast<int>(r);
  out.start.assign(distinct.size() + 1, 0);
  for (int& r : out.rank) {
    r = rank_of[static_cast<std::size_t>(r)];
    ++out.start[static_cast<std::size_t>(r) + 1];
  }
  for (std::size_t r = 1; r < out.start.size(); ++r) out.start[r] += out.start[r - 1];
  std::vector<int> next(out.start.begin(), out.start.end() - 1);
  out.rows.resize(n);
  for (std::size_t p = 0; p < n; ++p)
    out.rows[static_cast<std::size_t>(next[static_cast<std::size_t>(out.rank[p])]++)] = static_cast<int>(p);
  return out;
}

// Rows of one key up to which the queue is moved directly: its cost grows with
// the square of their number, the trees' with its logarithm.
constexpr int kSmallGroup = 256;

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
  // Each row's key rank, and where each rank's rows start among the sorted
  // ones (which is also how many rows have a smaller key).
  std::optional<Ranked> few = ranked_by_table(keys);
  const Ranked ranked = few ? std::move(*few) : ranked_by_sort(keys);
  few.reset();
  const std::vector<int>& by_key = ranked.rows;
  const std::vector<int>& rank = ranked.rank;
  const std::vector<int>& start = ranked.start;
  const int ranks = static_cast<int>(start.size()) - 1;

  // smaller_before[p]: the rows before row p with a smaller key, in one pass.
  std::vector<int> smaller_before(static_cast<std::size_t>(n));
  Counts seen(ranks);
  for (int p = 0; p < n; ++p) {
    const int r = rank[static_cast<std::size_t>(p)];
    smaller_before[static_cast<std::size_t>(p)] = seen.prefix(r);
    seen.add(r, 1);
  }

  std::vector<int> order(static_cast<std::size_t>(n));
  std::vector<int> rotations;
  for (int r = 0; r < ranks; ++r) {
    const int g = start[static_cast<std::size_t>(r)];
    const int m = start[static_cast<std::size_t>(r) + 1] - g;
    // This key's rows, in original order.
    const auto row = [&](int i) { return by_key[static_cast<std::size_t>(g + i)]; };
    // Rotations after the i-th push: smaller rows between it and the next one
    // (or the end).
    rotations.assign(static_cast<std::size_t>(m), 0);
    for (int i = 0; i < m; ++i) {
      const int after = i + 1 < m ? smaller_before[static_cast<std::size_t>(row(i + 1))] : g;
      rotations[static_cast<std::size_t>(i)] = after - smaller_before[static_cast<std::size_t>(row(i))];
    }
    int* slot_row = order.data() + g;
    if (m <= kSmallGroup) {
      // Few rows: the queue itself, each push followed by its rotations
      // (modulo its length), is cheaper than the trees. It is kept as a ring
      // over slots 0..i-1 whose front is at `head`: a rotation only moves
      // head, and a push goes in just before head (its back), moving the
      // slots from head on by one.
      std::size_t head = 0;
      for (int i = 0; i < m; ++i) {
        const auto size = static_cast<std::size_t>(i) + 1;
        std::memmove(slot_row + head + 1, slot_row + head, (size - 1 - head) * sizeof(int));
        slot_row[head] = row(i);
        head += 1 + static_cast<std::size_t>(rotations[static_cast<std::size_t>(i)]) % size;
        if (head >= size) head -= size;
      }
      std::rotate(slot_row, slot_row + head, slot_row + m);
      continue;
    }
    // Backwards: the queue ends with its front at final slot 0. Undoing c
    // rotations moves the front's rank back by c; undoing a push removes the
    // element just before the front, which is where that row ends.
    Counts present = Counts::ones(m);
    long front = 0;
    for (int i = m - 1; i >= 0; --i) {
      const long size = i + 1;
      front -= rotations[static_cast<std::size_t>(i)] % size;
      if (front < 0) front += size;
      const long pushed = front == 0 ? size - 1 : front - 1;
      const int slot = present.find(static_cast<int>(pushed));
      slot_row[slot] = row(i);
      present.add(slot, -1);
      if (front > 0) --front;
    }
  }
  return order;
}

}  // namespace nalvi
