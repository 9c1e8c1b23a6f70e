// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lfq/elefan.h"

// Searches for the curve of highest Rn, and the bootstrap of the whole
// estimation. Every random draw comes from a generator seeded by (seed, chain
// or individual or resample), so a result does not depend on the thread count.
namespace nalvi::lfq {

enum class SearchMethod { Surface, Annealing, Genetic };

struct SearchSettings {
  SearchMethod method = SearchMethod::Genetic;
  // Bounds; L∞ 0 means TropFishR's default, half to one and a half times the
  // largest class midpoint.
  double linf_min = 0.0, linf_max = 0.0;
  double k_min = 0.01, k_max = 1.0;
  double t_min = 0.0, t_max = 1.0;
  bool seasonal = false;  // C and ts searched too (annealing and genetic algorithm)
  double c_min = 0.0, c_max = 1.0, ts_min = 0.0, ts_max = 1.0;
  // Response surface: L∞ × K grid, t_anchor optimised in every cell.
  int linf_steps = 100, k_steps = 100;
  // Simulated annealing: independent chains of so many steps each.
  int sa_chains = 4, sa_steps = 2500;
  // Genetic algorithm: TropFishR's defaults (ELEFAN_GA).
  int population = 50, generations = 100, elitism = 2;
  double p_crossover = 0.8, p_mutation = 0.1;
  std::uint64_t seed = 1;
  int threads = 0;         // 0 = every core
  double fraction = 0.01;  // the region: Rn within this fraction of the best
};

struct Surface {
  std::vector<double> linf, k;       // grid values
  std::vector<double> rn, t_anchor;  // [k index × linf count + linf index]
  double at(std::size_t ki, std::size_t li) const { return rn[ki * linf.size() + li]; }
};

struct Region {
  double fraction = 0.01;
  std::array<double, 2> linf{}, k{}, phi{};
  int points = 0;  // curves evaluated inside it
};

struct SearchResult {
  SearchMethod method = SearchMethod::Genetic;
  GrowthCurve best;
  double rn = 0.0;
  double phi = 0.0;
  Region region;
  std::optional<Surface> surface;
  long evaluations = 0;
  bool cancelled = false;
};

// The settings with the L∞ bounds filled in from the data, checked.
SearchSettings resolved(const SearchSettings& s, const LengthFrequency& data);

SearchResult search(const LengthFrequency& data, const Restructured& r, const SearchSettings& settings,
                    const std::atomic<bool>* cancel = nullptr);

using Progress = std::function<void(int done, int total)>;

struct LfqBootstrap {
  int resamples = 0;
  int done = 0;
  int failed = 0;  // resamples with no peak left
  bool cancelled = false;
  std::uint64_t seed = 0;
  double level = 0.95;
  std::vector<GrowthCurve> estimates;
  // Percentile intervals (R's quantile type 7).
  std::array<double, 2> linf{}, k{}, phi{}, c{}, ts{};
};

// Warnings on a search and its bootstrap (may be null): L∞ or K at an edge of
// the range searched (the maximum may lie beyond it), resamples that gave no
// curve. Empty when there is none.
std::vector<std::string> search_warnings(const SearchResult& result, const SearchSettings& settings,
                                         const LengthFrequency& data, const LfqBootstrap* boot = nullptr);

// Resamples the fish of every sample (a multinomial draw of its total over its
// classes), restructures and searches again, `resamples` times.
LfqBootstrap bootstrap(const LengthFrequency& data, int ma, bool sqrt_correction, const SearchSettings& settings,
                       int resamples, std::uint64_t seed, double level = 0.95, int threads = 0,
                       const Progress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// A well-mixed 64-bit seed for stream `index` of `seed` (SplitMix64's finaliser).
std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t index);

}  // namespace nalvi::lfq
