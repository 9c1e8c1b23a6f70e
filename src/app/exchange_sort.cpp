#include "app/exchange_sort.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

// How the loop moves rows. For position j it carries the key found there and
// exchanges it with every later key smaller than the one carried, so its
// exchanges form a chain j = p0 < p1 < ... < pm of strictly decreasing keys,
// each p(t+1) the first position after p(t) whose key is below key(p(t)).
// The net effect is a rotation: the row at pm comes to j and each row at p(t)
// moves on to p(t+1). A chain is never longer than the number of distinct
// keys. Both routines below replay these rotations, finding the links faster
// than the loop's scan.
namespace nalvi {
namespace {

using Index = std::size_t;
constexpr Index kNone = std::numeric_limits<Index>::max();

// Few distinct keys: with f(r) = the first position after j holding key rank
// r, the chain's ranks are r1 = argmin f over ranks below r0, r2 = argmin f
// over ranks below r1, and so on: O(distinct) per position. One bit set per
// rank gives the next position of a rank.
class FewKeys {
 public:
  FewKeys(std::vector<int> rank, int distinct, std::vector<int>& order)
      : n_(rank.size()), words_((n_ + 64) / 64), rank_(std::move(rank)), order_(order),
        bits_(static_cast<Index>(distinct) * words_, 0), first_(static_cast<Index>(distinct), kNone),
        best_(static_cast<Index>(distinct), 0) {
    for (Index k = n_; k-- > 0;) {
      const auto r = static_cast<Index>(rank_[k]);
      bits_[r * words_ + k / 64] |= std::uint64_t{1} << (k % 64);
      first_[r] = k;
    }
  }

  void run() {
    std::vector<Index> chain;
    std::vector<int> ranks;
    for (Index j = 0; j < n_; ++j) {
      const int r0 = rank_[j];
      if (first_[static_cast<Index>(r0)] == j) first_[static_cast<Index>(r0)] = next(r0, j);
      if (r0 == 0) continue;
      // best_[r] = the rank among 0..r whose first position is smallest.
      best_[0] = 0;
      for (int r = 1; r < r0; ++r) {
        const auto ri = static_cast<Index>(r);
        best_[ri] = first_[ri] < first_[static_cast<Index>(best_[ri - 1])] ? r : best_[ri - 1];
      }
      chain.assign(1, j);
      ranks.assign(1, r0);
      for (int r = r0; r > 0;) {
        const int c = best_[static_cast<Index>(r - 1)];
        const Index p = first_[static_cast<Index>(c)];
        if (p == kNone) break;
        chain.push_back(p);
        ranks.push_back(c);
        r = c;
      }
      if (chain.size() == 1) continue;
      rotate(chain, ranks);
    }
  }

 private:
  void rotate(const std::vector<Index>& chain, const std::vector<int>& ranks) {
    const Index m = chain.size() - 1;
    const int last_row = order_[chain[m]];
    for (Index t = m; t >= 1; --t) {
      const Index p = chain[t];
      flip(ranks[t], p);
      flip(ranks[t - 1], p);
      rank_[p] = ranks[t - 1];
      order_[p] = order_[chain[t - 1]];
    }
    rank_[chain[0]] = ranks[m];
    order_[chain[0]] = last_row;
    // Each rank of the chain lost its first position after j; the one it
    // moved to (or a later copy) is found by scanning on from there.
    for (Index t = 1; t <= m; ++t) first_[static_cast<Index>(ranks[t])] = next(ranks[t], chain[t]);
    Index& f0 = first_[static_cast<Index>(ranks[0])];
    f0 = std::min(f0, chain[1]);
  }

  void flip(int r, Index p) { bits_[static_cast<Index>(r) * words_ + p / 64] ^= std::uint64_t{1} << (p % 64); }

  // The first position after p holding rank r, or kNone.
  Index next(int r, Index p) const {
    const Index start = p + 1;
    if (start >= n_) return kNone;
    const std::uint64_t* row = bits_.data() + static_cast<Index>(r) * words_;
    Index w = start / 64;
    std::uint64_t word = row[w] & (~std::uint64_t{0} << (start % 64));
    while (word == 0) {
      if (++w == words_) return kNone;
      word = row[w];
    }
    return w * 64 + static_cast<Index>(__builtin_ctzll(word));
  }

  Index n_;
  Index words_;
  std::vector<int> rank_;
  std::vector<int>& order_;
  std::vector<std::uint64_t> bits_;
  std::vector<Index> first_;
  std::vector<int> best_;
};

// Many distinct keys: minima of the keys in a tree find "the first position
// after p whose key is below v" in O(log n).
class MinTree {
 public:
  explicit MinTree(const std::vector<double>& keys) {
    while (size_ < keys.size()) size_ *= 2;
    tree_.assign(2 * size_, std::numeric_limits<double>::infinity());
    std::copy(keys.begin(), keys.end(), tree_.begin() + static_cast<std::ptrdiff_t>(size_));
    for (Index k = size_ - 1; k >= 1; --k) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }

  // Once a node's minimum comes out unchanged, none above it can change.
  void set(Index i, double v) {
    Index k = size_ + i;
    tree_[k] = v;
    for (k /= 2; k >= 1; k /= 2) {
      const double m = std::min(tree_[2 * k], tree_[2 * k + 1]);
      if (m == tree_[k]) break;
      tree_[k] = m;
    }
  }

  Index first_below_after(Index p, double v) const {
    if (p + 1 >= size_) return kNone;
    Index k = size_ + p + 1;
    // Climb: while this subtree holds nothing below v, move to the subtree
    // that follows it (up through right children, then to the right sibling).
    while (!(tree_[k] < v)) {
      while (k & 1) k >>= 1;
      if (k == 0) return kNone;
      ++k;
    }
    while (k < size_) {
      k *= 2;
      if (!(tree_[k] < v)) ++k;
    }
    return k - size_;
  }

 private:
  Index size_ = 1;
  std::vector<double> tree_;
};

void replay_with_tree(const std::vector<double>& keys, std::vector<int>& order) {
  const Index n = keys.size();
  std::vector<double> key = keys;
  MinTree tree(key);
  std::vector<Index> chain;
  // Inputs that make the chains long (many distinct keys in descending order
  // with ties) would cost more than the loop itself; past this budget of
  // links the remaining positions are done by the loop.
  const Index budget = n + n * n / 128;
  Index links = 0;
  Index j = 0;
  for (; j < n && links <= budget; ++j) {
    chain.assign(1, j);
    for (Index q = tree.first_below_after(j, key[j]); q != kNone;
         q = tree.first_below_after(chain.back(), key[chain.back()])) {
      chain.push_back(q);
    }
    if (chain.size() == 1) continue;
    links += chain.size() - 1;
    const double last_key = key[chain.back()];
    const int last_row = order[chain.back()];
    for (Index t = chain.size() - 1; t >= 1; --t) {
      key[chain[t]] = key[chain[t - 1]];
      order[chain[t]] = order[chain[t - 1]];
      tree.set(chain[t], key[chain[t]]);
    }
    key[j] = last_key;
    order[j] = last_row;
    // Position j is final; later searches start after it.
  }
  for (; j < n; ++j) {
    for (Index i = j + 1; i < n; ++i) {
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(order[i], order[j]);
      }
    }
  }
}

// Up to this many distinct keys the per-rank routine is used (its bit sets
// take distinct * n / 8 bytes).
constexpr int kFewKeys = 64;

}  // namespace

std::vector<int> exchange_sort_order(const std::vector<double>& keys) {
  const Index n = keys.size();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (n < 2) return order;

  // Ascending input: the loop exchanges nothing.
  if (std::is_sorted(keys.begin(), keys.end())) return order;

  std::vector<int> ascending = order;
  std::sort(ascending.begin(), ascending.end(),
            [&](int a, int b) { return keys[static_cast<Index>(a)] < keys[static_cast<Index>(b)]; });
  std::vector<int> rank(n);
  int distinct = 1;
  for (Index k = 1; k < n; ++k) {
    if (keys[static_cast<Index>(ascending[k - 1])] < keys[static_cast<Index>(ascending[k])]) ++distinct;
    rank[static_cast<Index>(ascending[k])] = distinct - 1;
  }
  // All keys distinct: the loop's result is simply the ascending order.
  if (static_cast<Index>(distinct) == n) return ascending;

  if (distinct <= kFewKeys) {
    FewKeys(std::move(rank), distinct, order).run();
  } else {
    replay_with_tree(keys, order);
  }
  return order;
}

}  // namespace nalvi
