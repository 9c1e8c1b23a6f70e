// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/exchange_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "support/state_builder.h"

namespace {

using nalvi::exchange_sort_order;

// The exchange loop itself, on row numbers, as the reference.
std::vector<int> plain_loop(std::vector<double> key) {
  std::vector<int> row(key.size());
  for (std::size_t k = 0; k < row.size(); ++k) row[k] = static_cast<int>(k);
  for (std::size_t j = 0; j < key.size(); ++j) {
    for (std::size_t i = j + 1; i < key.size(); ++i) {
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(row[i], row[j]);
      }
    }
  }
  return row;
}

std::string describe(const std::vector<double>& keys) {
  std::string s;
  for (double k : keys) s += std::to_string(k) + " ";
  return s;
}

TEST(ExchangeSortOrder, SmallCasesMatchTheLoop) {
  const std::vector<std::vector<double>> cases = {
      {},
      {5},
      {2, 2, 1},  // equal ages do change places: rows c, b, a
      {3, 1, 2},
      {1, 2, 2, 3},        // ascending: nothing moves
      {3, 3, 2, 2, 1, 1},  // descending with ties
      {0.0, -0.0, 0.0, -1},
      {1, 0, 1, 0, 1, 0},
      // Signs, zeros of both signs and magnitudes far apart: the order must
      // be numeric whatever the keys' bit patterns.
      {-2.5, 1e300, -0.0, 3, -1e-300, 0.0, -1e300, 2.5, 5e-324, -2.5, 0.0, 1e-300},
  };
  for (const auto& keys : cases) {
    EXPECT_EQ(exchange_sort_order(keys), plain_loop(keys)) << describe(keys);
  }
  EXPECT_EQ(exchange_sort_order({2, 2, 1}), (std::vector<int>{2, 1, 0}));
}

TEST(ExchangeSortOrder, RandomInputsWithTiesMatchTheLoop) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 3000; ++round) {
    const int n = static_cast<int>(rng() % 40);
    const int distinct = 1 + static_cast<int>(rng() % 8);
    std::vector<double> keys(static_cast<std::size_t>(n));
    for (double& k : keys) k = static_cast<double>(rng() % static_cast<unsigned>(distinct)) * 0.5;
    // Every third round centred on zero, so negative keys mix with the rest.
    if (round % 3 == 0) {
      for (double& k : keys) k -= distinct * 0.25;
    }
    ASSERT_EQ(exchange_sort_order(keys), plain_loop(keys)) << describe(keys);
  }
  for (int round = 0; round < 60; ++round) {
    const int n = 100 + static_cast<int>(rng() % 1500);
    const int distinct = 1 + static_cast<int>(rng() % (round % 2 ? 25 : 400));
    std::vector<double> keys(static_cast<std::size_t>(n));
    for (double& k : keys) k = static_cast<double>(rng() % static_cast<unsigned>(distinct));
    // Some inputs nearly sorted, in either direction, which makes long chains.
    if (round % 5 == 1) std::sort(keys.begin(), keys.end());
    if (round % 5 == 2) std::sort(keys.rbegin(), keys.rend());
    if (round % 5 == 1 || round % 5 == 2) std::swap(keys[rng() % keys.size()], keys[rng() % keys.size()]);
    ASSERT_EQ(exchange_sort_order(keys), plain_loop(keys)) << "round " << round << " n " << n;
  }
}

TEST(ExchangeSortOrder, DistinctAndLongChainInputsMatchTheLoop) {
  std::mt19937 rng(7);
  std::vector<double> distinct(3000);
  for (std::size_t k = 0; k < distinct.size(); ++k) distinct[k] = static_cast<double>(k) / 7.0;
  std::shuffle(distinct.begin(), distinct.end(), rng);
  EXPECT_EQ(exchange_sort_order(distinct), plain_loop(distinct));

  // Many distinct keys, descending, each twice: every chain runs the whole
  // remaining length, so the work budget runs out part way.
  std::vector<double> descending;
  for (int v = 600; v > 0; --v) descending.insert(descending.end(), {static_cast<double>(v), static_cast<double>(v)});
  EXPECT_EQ(exchange_sort_order(descending), plain_loop(descending));
}

TEST(ExchangeSortOrder, ApplyOrderMovesParallelArraysAndLeavesTheRest) {
  std::vector<std::string> rows = {"a", "b", "c", "extra"};
  nalvi::apply_order(rows, exchange_sort_order({2, 2, 1}));
  EXPECT_EQ(rows, (std::vector<std::string>{"c", "b", "a", "extra"}));
  std::vector<int> too_short = {1};
  EXPECT_THROW(nalvi::apply_order(too_short, std::vector<int>{1, 0}), std::out_of_range);
}

// The state's sorts: blank ages count as 0, rows stay together, and the
// two-array sort leaves frecuencia alone.
TEST(OrdenarEdadTalla, MovesWholeRowsBlankAgeCountsAsZero) {
  nalvi::Workspace s = nalvi::testing::make_state({2.0, 2.0, nalvi::Value::Blank(), -1.0, 0.0}, {10, 20, 30, 40, 50},
                                                  {100, 200, 300, 400, 500});
  nalvi::Workspace with_freq = s;

  const std::vector<int> order = plain_loop({2, 2, 0, -1, 0});
  nalvi::ordenar_edad_talla(s);
  nalvi::ordenar_edad_talla_frec(with_freq);
  for (int i = 1; i <= 5; ++i) {
    const int from = order[static_cast<std::size_t>(i - 1)] + 1;
    EXPECT_EQ(s.talla(i).num, 10.0 * from) << i;
    EXPECT_EQ(s.edad(i).blank, from == 3) << i;
    EXPECT_EQ(s.frecuencia(i).num, 100.0 * i) << i;  // untouched
    EXPECT_EQ(with_freq.talla(i).num, 10.0 * from) << i;
    EXPECT_EQ(with_freq.frecuencia(i).num, 100.0 * from) << i;
  }
}

TEST(OrdenarEdadTalla, CountBeyondTheArraysIsAFailure) {
  nalvi::Workspace s;
  s.edad.resize(3);
  s.talla.resize(3);
  s.n_datos = 3;
  EXPECT_THROW(nalvi::ordenar_edad_talla_frec(s), nalvi::Failure);  // no frecuencia
  s.n_datos = 4;
  EXPECT_THROW(nalvi::ordenar_edad_talla(s), nalvi::Failure);
}

}  // namespace
