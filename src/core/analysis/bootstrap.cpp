// SPDX-License-Identifier: GPL-3.0-or-later
// The bootstrap of whole observations.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <string>
#include <thread>

#include "core/analysis/fit_analysis.h"
#include "core/data/failure.h"

namespace nalvi::analysis {
namespace {

constexpr double kUnreliable = 0.05;  // share of failed resamples above which the interval is flagged
constexpr double kNoInterval = 0.5;   // ... above which none is given

// SplitMix64's finaliser: a well-mixed 64-bit seed for resample `index`, so
// every resample has its own generator whatever thread runs it.
std::uint64_t resample_seed(std::uint64_t seed, std::uint64_t index) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (index + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Percentile with linear interpolation between order statistics (R's type 7).
double percentile(const std::vector<double>& sorted, double p) {
  const double h = (static_cast<double>(sorted.size()) - 1.0) * p;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// What every resample shares: the rows, their age group and their weights.
struct Source {
  std::vector<std::size_t> group;  // row -> index of its distinct age
  std::vector<double> ages;        // distinct ages, increasing
  std::vector<double> length;
  std::vector<std::uint64_t> copies;
  std::uint64_t total = 0;
  bool all_single = true;  // every row counts once: draw row indices directly
};

Source make_source(const Sample& sample) {
  Source src;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i].w > 0.0) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sample[a].t < sample[b].t; });
  for (std::size_t i : order) {
    const Point& p = sample[i];
    if (src.ages.empty() || src.ages.back() != p.t) src.ages.push_back(p.t);
    src.group.push_back(src.ages.size() - 1);
    src.length.push_back(p.l);
    const auto c = static_cast<std::uint64_t>(p.w);
    src.copies.push_back(c);
    src.total += c;
    if (c != 1) src.all_single = false;
  }
  return src;
}

// Draws how many times each row is taken among N fish drawn with replacement,
// N the total weight: a multinomial by sequential binomials, so the cost is
// one draw per row whatever the frequencies are.
void draw_counts(const Source& src, std::mt19937_64& rng, std::vector<std::uint64_t>& counts) {
  std::fill(counts.begin(), counts.end(), 0);
  const std::size_t rows = counts.size();
  if (src.all_single) {
    std::uniform_int_distribution<std::size_t> pick(0, rows - 1);
    for (std::uint64_t k = 0; k < src.total; ++k) ++counts[pick(rng)];
    return;
  }
  std::uint64_t left = src.total;
  std::uint64_t weight_left = src.total;
  for (std::size_t r = 0; r < rows && left > 0; ++r) {
    if (r + 1 == rows || src.copies[r] >= weight_left) {
      counts[r] = left;
      left = 0;
      break;
    }
    const double p = static_cast<double>(src.copies[r]) / static_cast<double>(weight_left);
    std::binomial_distribution<long long> binom(static_cast<long long>(left), p);
    const auto c = static_cast<std::uint64_t>(binom(rng));
    counts[r] = std::min(c, left);
    left -= counts[r];
    weight_left -= src.copies[r];
  }
}

// The grouped model of one resample.
GrowthModel resample_model(const Source& src, const std::vector<std::uint64_t>& counts) {
  std::vector<GrowthModel::Age> ages(src.ages.size());
  for (std::size_t g = 0; g < ages.size(); ++g) ages[g].t = src.ages[g];
  std::vector<double> sum(ages.size(), 0.0);
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] == 0) continue;
    const double w = static_cast<double>(counts[r]);
    ages[src.group[r]].w += w;
    sum[src.group[r]] += w * src.length[r];
  }
  for (std::size_t g = 0; g < ages.size(); ++g) {
    if (ages[g].w > 0.0) ages[g].mean = sum[g] / ages[g].w;
  }
  double within = 0.0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    if (counts[r] == 0) continue;
    const double d = src.length[r] - ages[src.group[r]].mean;
    within += static_cast<double>(counts[r]) * (d * d);
  }
  std::vector<GrowthModel::Age> kept;
  for (const auto& a : ages) {
    if (a.w > 0.0) kept.push_back(a);
  }
  return GrowthModel(std::move(kept), within);
}

}  // namespace

Resamples run_resamples(const Sample& sample, int resamples, std::uint64_t seed, const Refit& refit, int threads,
                        const Progress& progress, const std::atomic<bool>* cancel) {
  Resamples out;
  out.resamples = std::max(resamples, 0);
  const Source src = make_source(sample);
  if (out.resamples == 0 || src.copies.empty()) return out;

  const auto b_count = static_cast<std::size_t>(out.resamples);
  std::vector<Eigen::VectorXd> estimate(b_count);
  std::vector<char> ok(b_count, 0);
  std::atomic<std::size_t> next{0};
  std::atomic<int> done{0};
  std::mutex mutex;
  std::condition_variable finished;

  const auto worker = [&] {
    std::vector<std::uint64_t> counts(src.copies.size());
    for (;;) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
      const std::size_t i = next.fetch_add(1);
      if (i >= b_count) break;
      std::mt19937_64 rng(resample_seed(seed, i));
      draw_counts(src, rng, counts);
      const GrowthModel grouped = resample_model(src, counts);
      std::optional<Eigen::VectorXd> fit = refit(grouped.ages(), grouped.within());
      if (fit && fit->allFinite()) {
        estimate[i] = std::move(*fit);
        ok[i] = 1;
      }
      done.fetch_add(1);
    }
    std::lock_guard<std::mutex> lock(mutex);
    finished.notify_all();
  };

  int n_threads = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  n_threads = std::clamp(n_threads, 1, out.resamples);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(n_threads));
  // A thread that cannot be started (a process limit) leaves its share to the
  // others, down to this thread alone; each resample is seeded by its index,
  // so the result is the same.
  for (int k = 0; k < n_threads; ++k) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) worker();
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (done.load() < out.resamples) {
      if (cancel != nullptr && cancel->load()) break;
      finished.wait_for(lock, std::chrono::milliseconds(40));
      if (progress) {
        lock.unlock();
        progress(done.load(), out.resamples);
        lock.lock();
      }
    }
  }
  for (auto& t : pool) t.join();
  out.done = done.load();
  if (progress) progress(out.done, out.resamples);
  out.cancelled = out.done < out.resamples;
  if (out.cancelled) return out;

  for (std::size_t i = 0; i < b_count; ++i) {
    if (ok[i]) {
      out.estimates.push_back(std::move(estimate[i]));
    } else {
      ++out.failed;
    }
  }
  // Failed refits are not missing at random (they are the resamples far from
  // the optimum), so the percentiles of the rest are too narrow when many fail.
  const double failed_share = static_cast<double>(out.failed) / static_cast<double>(out.resamples);
  const std::string count = std::to_string(out.failed) + " de " + std::to_string(out.resamples);
  if (failed_share > kNoInterval) {
    out.warning =
        "No convergieron " + count + " remuestras (más del 50 %): el bootstrap no da intervalo para estos datos.";
    out.no_interval = true;
  } else if (failed_share > kUnreliable) {
    out.warning = "No convergieron " + count +
                  " remuestras (más del 5 %): el intervalo bootstrap no es fiable, porque faltan justo las "
                  "remuestras más alejadas del óptimo.";
  }
  return out;
}

Interval percentile_interval(std::vector<double> values, double level) {
  Interval out;
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  if (values.empty()) return out;
  std::sort(values.begin(), values.end());
  const double alpha = 1.0 - level;
  out.lo = percentile(values, alpha / 2.0);
  out.hi = percentile(values, 1.0 - alpha / 2.0);
  return out;
}

BootstrapResult run_bootstrap(const Sample& sample, const Vec3& optimum, int resamples, std::uint64_t seed,
                              double level, int threads, const Progress& progress, const std::atomic<bool>* cancel) {
  BootstrapResult out;
  out.seed = seed;
  const Refit refit = [&](const std::vector<GrowthModel::Age>& ages, double within) -> std::optional<Eigen::VectorXd> {
    const Optimum fit = fit_growth(GrowthModel(ages, within), optimum);
    if (!fit.converged) return std::nullopt;
    return fit.params;
  };
  Resamples r = run_resamples(sample, resamples, seed, refit, threads, progress, cancel);
  out.resamples = r.resamples;
  out.done = r.done;
  out.cancelled = r.cancelled;
  out.failed = r.failed;
  out.warning = r.warning;
  if (out.cancelled) return out;
  for (const Eigen::VectorXd& e : r.estimates) out.estimates.push_back(e.head<3>());
  if (out.estimates.empty() || r.no_interval) return out;
  for (int j = 0; j < 3; ++j) {
    std::vector<double> v;
    v.reserve(out.estimates.size());
    for (const Vec3& e : out.estimates) v.push_back(e(j));
    out.interval[static_cast<std::size_t>(j)] = percentile_interval(std::move(v), level);
  }
  return out;
}

}  // namespace nalvi::analysis
