// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/exchange_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace nalvi {
namespace {

std::vector<int> plain_loop(std::vector<double> keys) {
  const std::size_t n = keys.size();
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (keys[j] < keys[i]) {
        std::swap(keys[i], keys[j]);
        std::swap(order[i], order[j]);
      }
    }
  }
  return order;
}

TEST(ExchangeSortOrderLong, SmallCases) {
  EXPECT_EQ(exchange_sort_order({}), std::vector<int>{});
  EXPECT_EQ(exchange_sort_order({7}), std::vector<int>{0});
  EXPECT_EQ(exchange_sort_order({2, 2, 1}), (std::vector<int>{2, 1, 0}));        // equal keys reversed
  EXPECT_EQ(exchange_sort_order({1, 2, 2}), (std::vector<int>{0, 1, 2}));        // sorted: no exchange
  EXPECT_EQ(exchange_sort_order({0.0, -0.0, -1}), plain_loop({0.0, -0.0, -1}));  // -0 equals 0
}

// Random keys with few to many distinct values, short and long, against the
// loop itself.
TEST(ExchangeSortOrderLong, MatchesThePlainLoop) {
  std::mt19937 rng(424242);
  for (int round = 0; round < 3000; ++round) {
    const int n = round < 2900 ? 1 + static_cast<int>(rng() % 40) : 500 + static_cast<int>(rng() % 1500);
    const unsigned distinct = 1 + rng() % (round % 3 == 0 ? 3 : round % 3 == 1 ? 10 : 1000);
    std::vector<double> keys(static_cast<std::size_t>(n));
    for (auto& k : keys) k = static_cast<double>(rng() % distinct) - 2.0;
    if (round % 7 == 0) std::sort(keys.rbegin(), keys.rend());  // descending with ties
    ASSERT_EQ(exchange_sort_order(keys), plain_loop(keys)) << "round " << round << " n " << n;
  }
}

// Past 32768 distinct keys the rows are ranked by a radix sort instead of a
// table: keys with that many values, some of them repeated (also -0 beside
// 0), in runs long enough for the trees, against the loop.
TEST(ExchangeSortOrderLong, ManyDistinctKeysMatchThePlainLoop) {
  std::mt19937 rng(77);
  std::vector<double> keys;
  for (int v = 0; v < 33500; ++v) keys.push_back(v / 8.0 - 100.0);
  for (int v = 0; v < 600; ++v) keys.push_back(7.0);  // one key of many rows
  for (int v = 0; v < 300; ++v) keys.push_back(static_cast<double>(rng() % 50));
  keys.push_back(-0.0);
  std::shuffle(keys.begin(), keys.end(), rng);
  EXPECT_EQ(exchange_sort_order(keys), plain_loop(keys));
}

}  // namespace
}  // namespace nalvi
