// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the largest files the reader accepts, sort included. Each median
// should stay under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/numtext.h"

namespace {

namespace fs = std::filesystem;

enum Ages { kWholeAges, kDistinctAges };

// 32766 fields: 10922 records of three or 16383 of two, in shuffled order.
// Whole ages 0..20 repeat many times; distinct ages are all different fractions.
std::string make_file(int columns, Ages ages) {
  const int records = 32766 / columns;
  std::mt19937 rng(12345);
  std::vector<double> age(static_cast<std::size_t>(records));
  for (int r = 0; r < records; ++r) {
    age[static_cast<std::size_t>(r)] = ages == kWholeAges ? r % 21 : r / 1000.0 + 0.0001;
  }
  std::shuffle(age.begin(), age.end(), rng);
  std::string text;
  for (int r = 0; r < records; ++r) {
    const double a = age[static_cast<std::size_t>(r)];
    text += nalvi::shortest_text(a) + "," + nalvi::shortest_text(100.0 + 3.7 * a + (rng() % 1000) / 100.0);
    if (columns == 3) text += "," + std::to_string(1 + rng() % 50);
    text += "\n";
  }
  static const fs::path dir = fs::temp_directory_path() / ("nalvi_bench_load_" + std::to_string(::getpid()));
  // Removes the folder when the benchmark ends.
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup;
  fs::create_directories(dir);
  const fs::path path = dir / ("c" + std::to_string(columns) + (ages == kWholeAges ? "_whole" : "_distinct") + ".csv");
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

void BM_Load(benchmark::State& state) {
  const int columns = static_cast<int>(state.range(0));
  const auto ages = static_cast<Ages>(state.range(1));
  const std::string path = make_file(columns, ages);
  nalvi::Workspace s;
  for (auto _ : state) {
    if (nalvi::load_data_file(s, path) != nalvi::LoadResult::Loaded) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(s.edad.data());
  }
  state.counters["filas"] = s.n_datos;
  std::remove(path.c_str());
}

BENCHMARK(BM_Load)
    ->ArgNames({"columnas", "edades_distintas"})
    ->Args({3, kWholeAges})
    ->Args({2, kWholeAges})
    ->Args({3, kDistinctAges})
    ->Args({2, kDistinctAges})
    ->Unit(benchmark::kMillisecond);

// A million fish with ages known to the day (capture date minus birth date:
// fractional, most of them distinct) and a frequency column, in file order.
// Guards two figures: the load of 10^6 rows (target under 0.5 s for the whole
// `datos` run, of which this is the reading) and the memory the loaded data
// hold, at most 64 bytes per observation.
void BM_LoadMillion(benchmark::State& state) {
  constexpr int kRows = 1000000;
  std::mt19937 rng(2026);
  std::string text;
  text.reserve(static_cast<std::size_t>(kRows) * 20);
  for (int r = 0; r < kRows; ++r) {
    const double days = 180 + static_cast<double>(rng() % (15 * 365));
    const double age = std::round(days / 365.25 * 1000.0) / 1000.0;
    text += nalvi::shortest_text(age) + "," +
            nalvi::shortest_text(
                std::round((600.0 * (1.0 - std::exp(-0.25 * (age + 0.5))) + static_cast<double>(rng() % 400) / 10.0) *
                           10.0) /
                10.0) +
            "," + std::to_string(1 + rng() % 3) + "\n";
  }
  const fs::path path = fs::temp_directory_path() / ("nalvi_bench_million_" + std::to_string(::getpid()) + ".csv");
  std::ofstream(path, std::ios::binary) << text;
  text = std::string();
  nalvi::Workspace s;
  for (auto _ : state) {
    if (nalvi::load_data_file(s, path.string()) != nalvi::LoadResult::Loaded) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(s.edad.data());
  }
  const double held = static_cast<double>(
      (s.edad.raw().capacity() + s.talla.raw().capacity() + s.frecuencia.raw().capacity()) * sizeof(nalvi::Value) +
      s.grupo.capacity() * sizeof(std::uint32_t));
  state.counters["filas"] = s.n_datos;
  state.counters["bytes_por_obs (<= 64)"] = held / s.n_datos;
  std::error_code ec;
  fs::remove(path, ec);
}
BENCHMARK(BM_LoadMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
