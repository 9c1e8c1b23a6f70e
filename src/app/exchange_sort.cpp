#include "app/exchange_sort.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace nalvi {
namespace {

// Minima of the keys still to be placed, to find "the first position after p
// whose key is below v" in O(log n).
class MinTree {
 public:
  explicit MinTree(const std::vector<double>& keys) {
    size_ = 1;
    while (size_ < keys.size()) size_ *= 2;
    tree_.assign(2 * size_, std::numeric_limits<double>::infinity());
    std::copy(keys.begin(), keys.end(), tree_.begin() + static_cast<std::ptrdiff_t>(size_));
    for (std::size_t k = size_ - 1; k >= 1; --k) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }

  void set(std::size_t i, double v) {
    std::size_t k = size_ + i;
    tree_[k] = v;
    for (k /= 2; k >= 1; k /= 2) tree_[k] = std::min(tree_[2 * k], tree_[2 * k + 1]);
  }

  // First index > p whose key is < v, or -1.
  long first_below_after(std::size_t p, double v) const {
    if (p + 1 >= size_) return -1;
    std::size_t k = size_ + p + 1;
    // Climb: while this subtree holds nothing below v, move to the subtree
    // that follows it (up through right children, then to the right sibling).
    while (!(tree_[k] < v)) {
      while (k & 1) k >>= 1;
      if (k == 0) return -1;
      ++k;
    }
    while (k < size_) {
      k *= 2;
      if (!(tree_[k] < v)) ++k;
    }
    return static_cast<long>(k - size_);
  }

 private:
  std::size_t size_ = 1;
  std::vector<double> tree_;
};

}  // namespace

std::vector<int> exchange_sort_order(const std::vector<double>& keys) {
  const std::size_t n = keys.size();
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (n < 2) return order;

  // Ascending input: the loop exchanges nothing.
  if (std::is_sorted(keys.begin(), keys.end())) return order;

  // All keys distinct: the loop's result is simply the ascending order, which
  // any sort finds.
  {
    std::vector<int> ascending = order;
    std::sort(ascending.begin(), ascending.end(),
              [&](int a, int b) { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    bool distinct = true;
    for (std::size_t k = 1; k < n && distinct; ++k) {
      distinct = keys[static_cast<std::size_t>(ascending[k - 1])] < keys[static_cast<std::size_t>(ascending[k])];
    }
    if (distinct) return ascending;
  }

  // Repeated keys. For position j the loop carries the current key along and
  // exchanges it with every later key that is smaller than the one carried,
  // so the exchanges form a chain j = p0 < p1 < ... < pm of strictly
  // decreasing keys, each p(t+1) the first position after p(t) below key(p(t)).
  // Its net effect is a rotation: the row at pm comes to j and each row at
  // p(t) moves on to p(t+1). A chain is never longer than the number of
  // distinct keys; the tree finds each link in O(log n).
  std::vector<double> key = keys;
  MinTree tree(key);
  std::vector<std::size_t> chain;
  // Inputs that make the chains long (many distinct keys in descending order
  // with ties) would cost more than the loop itself; past this budget of
  // chain links the remaining positions are done by the loop.
  const std::size_t budget = n + n * n / 128;
  std::size_t links = 0;
  std::size_t j = 0;
  for (; j < n && links <= budget; ++j) {
    chain.assign(1, j);
    for (long q = tree.first_below_after(j, key[j]); q >= 0;
         q = tree.first_below_after(chain.back(), key[chain.back()])) {
      chain.push_back(static_cast<std::size_t>(q));
    }
    if (chain.size() == 1) continue;
    links += chain.size() - 1;
    const double last_key = key[chain.back()];
    const int last_row = order[chain.back()];
    for (std::size_t t = chain.size() - 1; t >= 1; --t) {
      key[chain[t]] = key[chain[t - 1]];
      order[chain[t]] = order[chain[t - 1]];
      tree.set(chain[t], key[chain[t]]);
    }
    key[j] = last_key;
    order[j] = last_row;
    // Position j is final; later searches start after it, so its tree entry
    // is never read again.
  }
  for (; j < n; ++j) {
    for (std::size_t i = j + 1; i < n; ++i) {
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(order[i], order[j]);
      }
    }
  }
  return order;
}

}  // namespace nalvi
