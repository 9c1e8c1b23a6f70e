// Loading the largest files the reader accepts, sort included. Each median
// should stay under 50 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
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

}  // namespace
