// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/lfq/elefan_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>

#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi::lfq {
namespace {

// Zero or a negative `threads` means one per hardware thread. The count is clamped to [1, work] so
// no worker starts without an index to take. For example, 8 hardware threads and 3 K rows give 3
// workers; a reported concurrency of 0 still gives 1.
int thread_count(int threads, std::size_t work) {
  int n = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, static_cast<int>(std::max<std::size_t>(work, 1)));
}

// Runs fn(index, worker) for index 0..n−1 on `threads` workers; each index is
// done once, whatever worker does it, so results stored by index do not
// depend on the thread count.
template <class Fn>
void parallel_for(std::size_t n, int threads, const std::atomic<bool>* cancel, Fn&& fn) {
  // Workers claim indices from this shared counter, so the work balances itself. The thread count
  // changes only which worker runs an index, never what is computed for it.
  std::atomic<std::size_t> next{0};
  const auto work = [&](int worker) {
    for (;;) {
      // Cancellation is checked before each claim. Indices not yet claimed are simply skipped, so
      // callers learn of a cancel only through their own per-index done flags.
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
      const std::size_t i = next.fetch_add(1);
      if (i >= n) return;
      fn(i, worker);
    }
  };
  const int t = thread_count(threads, n);
  // With one worker the loop runs on the calling thread as worker 0, and no thread is created.
  if (t == 1) {
    work(0);
    return;
  }
  std::vector<std::thread> pool;
  // Each worker gets its number `w`, which callers use to pick a Scorer of their own, because a
  // Scorer keeps scratch space and cannot be shared.
  for (int w = 0; w < t; ++w) pool.emplace_back(work, w);
  for (auto& th : pool) th.join();
}

struct Point {
  double linf, k, rn;
};

// Bounds of L∞, K and φ′ over every point whose Rn is at least best·(1 − fraction). For example,
// best 0.40 and fraction 0.05 keep points with Rn ≥ 0.38. When no point qualifies, the Region
// keeps its defaults and `points` stays 0.
Region region_of(const std::vector<Point>& points, double best, double fraction) {
  Region r;
  r.fraction = fraction;
  const double floor_rn = best * (1.0 - fraction);
  bool first = true;
  for (const Point& p : points) {
    if (p.rn < floor_rn) continue;
    const double phi = phi_prime(p.linf, p.k);
    // The first kept point seeds all three ranges. Later points only widen them through min and
    // max.
    if (first) {
      r.linf = {p.linf, p.linf};
      r.k = {p.k, p.k};
      r.phi = {phi, phi};
      first = false;
    }
    r.linf = {std::min(r.linf[0], p.linf), std::max(r.linf[1], p.linf)};
    r.k = {std::min(r.k[0], p.k), std::max(r.k[1], p.k)};
    r.phi = {std::min(r.phi[0], phi), std::max(r.phi[1], phi)};
    ++r.points;
  }
  return r;
}

// t_anchor for fixed L∞, K (C, ts): the best of 24 evenly spaced values, then
// a golden-section search (tolerance 0.001, as TropFishR's optimise) within
// one step either side. Rn is a step function of t_anchor, so the scan finds
// the right step and the golden search only refines inside it.
std::pair<double, double> best_anchor(Scorer& scorer, GrowthCurve g) {
  // The scan samples t_anchor at 0, 1/24, …, 23/24 and keeps the first highest value, because the
  // comparison is strict.
  constexpr int kScan = 24;
  double best_t = 0.0, best = -1.0;
  for (int i = 0; i < kScan; ++i) {
    g.t_anchor = static_cast<double>(i) / kScan;
    const double rn = scorer.rn(g);
    if (rn > best) {
      best = rn;
      best_t = g.t_anchor;
    }
  }
  const double invphi = (std::sqrt(5.0) - 1.0) / 2.0;
  // The bracket is one scan step either side of the best scan value and may leave [0, 1). With
  // best_t = 0 it spans −1/24 to 1/24, and `f` wraps t = −0.02 to 0.98.
  double a = best_t - 1.0 / kScan, b = best_t + 1.0 / kScan;
  double x1 = b - invphi * (b - a), x2 = a + invphi * (b - a);
  const auto f = [&](double t) {
    g.t_anchor = t - std::floor(t);
    return scorer.rn(g);
  };
  double f1 = f(x1), f2 = f(x2);
  // The bracket of width 2/24 ≈ 0.083 shrinks by the golden ratio 0.618 per pass, so it takes
  // about 10 passes to get down to 0.001. On ties, `f1 >= f2` keeps the left part.
  while (b - a > 0.001) {
    if (f1 >= f2) {
      b = x2;
      x2 = x1;
      f2 = f1;
      x1 = b - invphi * (b - a);
      f1 = f(x1);
    } else {
      a = x1;
      x1 = x2;
      f1 = f2;
      x2 = a + invphi * (b - a);
      f2 = f(x2);
    }
  }
  // The refined points replace the scan's result only when strictly better, so a flat step keeps
  // the scanned t_anchor.
  for (auto [t, v] : {std::pair{x1, f1}, std::pair{x2, f2}}) {
    if (v > best) {
      best = v;
      best_t = t - std::floor(t);
    }
  }
  return {best_t, best};
}

SearchResult run_surface(const LengthFrequency& data, const Restructured& r, const SearchSettings& s,
                         const std::atomic<bool>* cancel) {
  if (s.linf_steps < 1 || s.k_steps < 1) throw Failure("La rejilla de la superficie necesita al menos una celda.");
  Surface sf;
  // The grid is evenly spaced with both ends included: lo 10, hi 20 and n 3 give 10, 15, 20. One
  // step gives just lo.
  const auto grid = [](double lo, double hi, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = n == 1 ? lo : lo + (hi - lo) * i / (n - 1);
    return v;
  };
  sf.linf = grid(s.linf_min, s.linf_max, s.linf_steps);
  sf.k = grid(s.k_min, s.k_max, s.k_steps);
  const std::size_t nl = sf.linf.size(), cells = nl * sf.k.size();
  sf.rn.assign(cells, 0.0);
  sf.t_anchor.assign(cells, 0.0);
  // Work is split by K row, so each task scores a whole row of L∞ values, and the threads never
  // outnumber the rows.
  const int t = thread_count(s.threads, sf.k.size());
  // There is one Scorer copy per worker, indexed by the worker number passed by parallel_for.
  std::vector<Scorer> scorers(static_cast<std::size_t>(t), Scorer(data, r));
  std::vector<char> done(sf.k.size(), 0);
  parallel_for(sf.k.size(), t, cancel, [&](std::size_t ki, int w) {
    for (std::size_t li = 0; li < nl; ++li) {
      const GrowthCurve g{sf.linf[li], sf.k[ki], 0.0, 0.0, 0.0};
      const auto [ta, rn] = best_anchor(scorers[static_cast<std::size_t>(w)], g);
      // Cells are K-major: cell ki·nl + li. Below, best % nl recovers the L∞ index and best / nl
      // the K index.
      sf.rn[ki * nl + li] = rn;
      sf.t_anchor[ki * nl + li] = ta;
    }
    done[ki] = 1;
  });
  SearchResult out;
  out.method = SearchMethod::Surface;
  // If any row was never finished, the result carries only `cancelled` and no best curve.
  out.cancelled = std::find(done.begin(), done.end(), 0) != done.end();
  if (out.cancelled) return out;
  std::size_t best = 0;
  // On equal Rn the lowest cell wins, meaning the smallest K and then the smallest L∞.
  for (std::size_t c = 1; c < cells; ++c) {
    if (sf.rn[c] > sf.rn[best]) best = c;
  }
  out.best = {sf.linf[best % nl], sf.k[best / nl], sf.t_anchor[best], 0.0, 0.0};
  out.rn = sf.rn[best];
  std::vector<Point> pts;
  for (std::size_t c = 0; c < cells; ++c) pts.push_back({sf.linf[c % nl], sf.k[c / nl], sf.rn[c]});
  out.region = region_of(pts, out.rn, s.fraction);
  // This counts grid cells, not calls to the scorer; each cell takes about 35 scores inside
  // best_anchor.
  out.evaluations = static_cast<long>(cells);
  out.surface = std::move(sf);
  return out;
}

// The searched parameters as a vector: L∞, K, t_anchor[, C, ts].
struct Box {
  // There are three bounds (L∞, K, t_anchor), or five when the search is seasonal. curve_of
  // depends on that order.
  std::vector<double> lo, hi;
  std::size_t size() const { return lo.size(); }
};

Box box_of(const SearchSettings& s) {
  Box b{{s.linf_min, s.k_min, s.t_min}, {s.linf_max, s.k_max, s.t_max}};
  if (s.seasonal) {
    b.lo.insert(b.lo.end(), {s.c_min, s.ts_min});
    b.hi.insert(b.hi.end(), {s.c_max, s.ts_max});
  }
  return b;
}

GrowthCurve curve_of(const std::vector<double>& x) {
  GrowthCurve g{x[0], x[1], x[2], 0.0, 0.0};
  // Only a five-element vector carries C and ts; otherwise the curve stays non-seasonal.
  if (x.size() == 5) {
    g.c = x[3];
    g.ts = x[4];
  }
  return g;
}

// Simulated annealing: independent chains; a step moves every parameter by a
// Cauchy draw whose scale shrinks with the temperature, reflected at the
// bounds; a worse curve is taken with probability exp(ΔRn / T).
SearchResult run_annealing(const LengthFrequency& data, const Restructured& r, const SearchSettings& s,
                           const std::atomic<bool>* cancel) {
  const Box box = box_of(s);
  // At least one chain and one step are always run, whatever the settings ask.
  const auto chains = static_cast<std::size_t>(std::max(s.sa_chains, 1));
  const auto steps = std::max(s.sa_steps, 1);
  const int t = thread_count(s.threads, chains);
  std::vector<Scorer> scorers(static_cast<std::size_t>(t), Scorer(data, r));
  std::vector<std::vector<double>> best_x(chains);
  std::vector<double> best_rn(chains, -1.0);
  std::vector<std::vector<Point>> seen(chains);
  std::vector<char> done(chains, 0);
  parallel_for(chains, t, cancel, [&](std::size_t ch, int w) {
    Scorer& sc = scorers[static_cast<std::size_t>(w)];
    // Each chain's generator is seeded from its own index, so the chain's path does not depend on
    // which worker runs it.
    std::mt19937_64 rng(stream_seed(s.seed, ch));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::cauchy_distribution<double> cauchy(0.0, 1.0);
    std::vector<double> x(box.size());
    // Chain 0 starts where TropFishR's ELEFAN_SA starts (L∞ the largest class,
    // K 0.5, t_anchor 0.5, C and ts at their lower bounds); the others at random.
    for (std::size_t i = 0; i < box.size(); ++i) x[i] = box.lo[i] + u(rng) * (box.hi[i] - box.lo[i]);
    // Chain 0 still draws its random start first and then overwrites it, so its later draws come
    // after the same number of values as the other chains'.
    if (ch == 0) {
      x[0] = std::clamp(data.midpoints.back(), box.lo[0], box.hi[0]);
      x[1] = std::clamp(0.5, box.lo[1], box.hi[1]);
      x[2] = std::clamp(0.5, box.lo[2], box.hi[2]);
      for (std::size_t i = 3; i < box.size(); ++i) x[i] = box.lo[i];
    }
    double cur = sc.rn(curve_of(x));
    best_x[ch] = x;
    best_rn[ch] = cur;
    seen[ch].push_back({x[0], x[1], cur});
    std::vector<double> y(box.size());
    for (int it = 0; it < steps; ++it) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return;
      const double frac = static_cast<double>(it) / steps;
      // The temperature falls geometrically from 0.05 to 5·10⁻⁵ Rn by the last step. The step
      // scale falls from 0.2 to 0.004 of each range.
      const double temp = 0.05 * std::pow(1e-3, frac);  // Rn units
      const double scale = 0.2 * std::pow(0.02, frac);  // fraction of each range
      for (std::size_t i = 0; i < box.size(); ++i) {
        const double span = box.hi[i] - box.lo[i];
        double v = x[i] + scale * span * cauchy(rng);
        if (span > 0.0) {
          // Reflect into [lo, hi].
          const double p = std::fmod(std::abs(v - box.lo[i]), 2.0 * span);
          v = box.lo[i] + (p <= span ? p : 2.0 * span - p);
        } else {
          v = box.lo[i];
        }
        y[i] = v;
      }
      const double rn = sc.rn(curve_of(y));
      seen[ch].push_back({y[0], y[1], rn});
      // A better or equal curve is always taken. A worse one is taken with probability exp(ΔRn/T):
      // a drop of 0.01 at T = 0.05 is taken with probability 0.82. The uniform is drawn only when
      // Rn drops.
      if (rn >= cur || u(rng) < std::exp((rn - cur) / temp)) {
        x = y;
        cur = rn;
      }
      // The best is kept from every proposal, whether accepted or not.
      if (rn > best_rn[ch]) {
        best_rn[ch] = rn;
        best_x[ch] = y;
      }
    }
    // A chain left by a cancel never sets its flag. That missing flag is how the result is marked
    // cancelled below.
    done[ch] = 1;
  });
  SearchResult out;
  out.method = SearchMethod::Annealing;
  out.cancelled = std::find(done.begin(), done.end(), 0) != done.end();
  if (out.cancelled) return out;
  std::size_t b = 0;
  for (std::size_t ch = 1; ch < chains; ++ch) {
    if (best_rn[ch] > best_rn[b]) b = ch;
  }
  out.best = curve_of(best_x[b]);
  out.rn = best_rn[b];
  std::vector<Point> all;
  for (const auto& v : seen) all.insert(all.end(), v.begin(), v.end());
  out.region = region_of(all, out.rn, s.fraction);
  out.evaluations = static_cast<long>(all.size());
  return out;
}

// A real-valued genetic algorithm as the R package GA runs it for
// ELEFAN_GA: linear-rank selection, local arithmetic crossover, uniform
// random mutation of one gene, the best `elitism` kept. The operators of
// generation g draw from the stream (seed, g); fitness is computed in parallel.
SearchResult run_genetic(const LengthFrequency& data, const Restructured& r, const SearchSettings& s,
                         const std::atomic<bool>* cancel) {
  const Box box = box_of(s);
  // At least two individuals are kept, so the rank formula's division by pop − 1 is never by zero.
  const auto pop = static_cast<std::size_t>(std::max(s.population, 2));
  const int gens = std::max(s.generations, 1);
  const int t = thread_count(s.threads, pop);
  std::vector<Scorer> scorers(static_cast<std::size_t>(t), Scorer(data, r));
  std::vector<std::vector<double>> x(pop, std::vector<double>(box.size()));
  std::vector<double> fit(pop, 0.0);
  std::vector<char> fresh(pop, 1);
  std::vector<Point> seen;
  std::mt19937_64 rng(stream_seed(s.seed, 0));
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (auto& xi : x) {
    for (std::size_t i = 0; i < box.size(); ++i) xi[i] = box.lo[i] + u(rng) * (box.hi[i] - box.lo[i]);
  }
  std::vector<double> best_x = x[0];
  double best = -1.0;
  SearchResult out;
  out.method = SearchMethod::Genetic;
  for (int g = 0; g < gens; ++g) {
    // No cancel is passed here, so every generation is scored whole. Only individuals marked fresh
    // are scored; elites keep the fitness they carried over.
    parallel_for(pop, t, nullptr, [&](std::size_t i, int w) {
      if (fresh[i]) fit[i] = scorers[static_cast<std::size_t>(w)].rn(curve_of(x[i]));
    });
    for (std::size_t i = 0; i < pop; ++i) {
      if (fresh[i]) seen.push_back({x[i][0], x[i][1], fit[i]});
      if (fit[i] > best) {
        best = fit[i];
        best_x = x[i];
      }
    }
    // The last generation is scored but not bred.
    if (g + 1 == gens) break;
    if (cancel != nullptr && cancel->load()) {
      out.cancelled = true;
      return out;
    }
    // Reseeding from the generation number makes generation g's operators draw the same stream
    // however many values earlier generations used.
    rng.seed(stream_seed(s.seed, static_cast<std::uint64_t>(g) + 1));
    // Order by fitness (ties by index, so the order is fixed).
    std::vector<std::size_t> order(pop);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fit[a] > fit[b]; });
    // Linear-rank selection (selection pressure 1.5): probability falling
    // linearly with rank.
    const double sp = 1.5;
    std::vector<double> cum(pop);
    double acc = 0.0;
    for (std::size_t k = 0; k < pop; ++k) {
      const double rank_from_worst = static_cast<double>(pop - 1 - k);
      // The weight is (2 − sp + 2(sp − 1)·r/(pop − 1))/pop, where r is the rank counted from the
      // worst. With sp 1.5 the best gets 1.5/pop and the worst 0.5/pop, and the weights sum to 1.
      acc += (2.0 - sp + 2.0 * (sp - 1.0) * rank_from_worst / static_cast<double>(pop - 1)) / static_cast<double>(pop);
      cum[k] = acc;
    }
    const auto pick = [&]() {
      const double v = u(rng) * acc;
      // The draw uses cum in fitness order, best first. The clamp covers a draw that rounding puts
      // past the last cumulative value.
      const auto k = static_cast<std::size_t>(std::lower_bound(cum.begin(), cum.end(), v) - cum.begin());
      return order[std::min(k, pop - 1)];
    };
    std::vector<std::vector<double>> next(pop);
    std::vector<double> next_fit(pop, 0.0);
    std::vector<char> next_fresh(pop, 1);
    for (std::size_t k = 0; k < pop; ++k) {
      next[k] = x[pick()];
    }
    // Crossover of consecutive pairs.
    for (std::size_t k = 0; k + 1 < pop; k += 2) {
      if (u(rng) >= s.p_crossover) continue;
      auto& a = next[k];
      auto& b = next[k + 1];
      for (std::size_t i = 0; i < box.size(); ++i) {
        const double w = u(rng);
        const double ai = a[i], bi = b[i];
        // Each gene of the pair becomes a weighted mean of both parents' genes with one weight per
        // gene, so children stay within the box whenever both parents do.
        a[i] = w * ai + (1.0 - w) * bi;
        b[i] = w * bi + (1.0 - w) * ai;
      }
    }
    for (std::size_t k = 0; k < pop; ++k) {
      if (u(rng) >= s.p_mutation) continue;
      const auto i = std::min(static_cast<std::size_t>(u(rng) * static_cast<double>(box.size())), box.size() - 1);
      // A mutation redraws one randomly chosen gene uniformly over its whole range.
      next[k][i] = box.lo[i] + u(rng) * (box.hi[i] - box.lo[i]);
    }
    // Elitism: the best of this generation replace the first of the next.
    const auto elite = std::min(static_cast<std::size_t>(std::max(s.elitism, 0)), pop);
    // The elites overwrite the first selected children and keep their fitness unrescored; they are
    // not added to `seen` again.
    for (std::size_t e = 0; e < elite; ++e) {
      next[e] = x[order[e]];
      next_fit[e] = fit[order[e]];
      next_fresh[e] = 0;
    }
    x = std::move(next);
    fit = std::move(next_fit);
    fresh = std::move(next_fresh);
  }
  // The best of every generation is reported, not only that of the last.
  out.best = curve_of(best_x);
  out.rn = best;
  out.region = region_of(seen, best, s.fraction);
  out.evaluations = static_cast<long>(seen.size());
  return out;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // This interpolates linearly between sorted values at position (n − 1)p. For {1, 2, 3, 4} and p
  // 0.025, h = 0.075, which gives 1.075. Callers pass a non-empty vector.
  const double h = (static_cast<double>(v.size()) - 1.0) * p;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (h - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

}  // namespace

std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t index) {
  // The seed and the stream index are mixed through multiply and xor-shift rounds. The same pair
  // always gives the same seed, and neighbouring indices give unrelated ones.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL * (index + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

SearchSettings resolved(const SearchSettings& in, const LengthFrequency& data) {
  SearchSettings s = in;
  // L∞ bounds of 0 and 0 mean a default range of 0.5 to 1.5 times the largest midpoint: a largest
  // midpoint of 40 gives 20 to 60.
  if (s.linf_min == 0.0 && s.linf_max == 0.0) {
    s.linf_min = 0.5 * data.midpoints.back();
    s.linf_max = 1.5 * data.midpoints.back();
  }
  const auto check = [](double lo, double hi, const char* name, bool positive) {
    // Equal bounds are accepted and fix the parameter. L∞ and K must also have a positive minimum,
    // because the scorer throws on non-positive values.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi || (positive && !(lo > 0.0))) {
      throw Failure(std::string("Los límites de ") + name + " no son válidos: el mínimo debe ser " +
                    (positive ? "mayor que cero y " : "") + "no mayor que el máximo.");
    }
  };
  check(s.linf_min, s.linf_max, "L∞", true);
  check(s.k_min, s.k_max, "K", true);
  check(s.t_min, s.t_max, "t_anclaje", false);
  check(s.c_min, s.c_max, "C", false);
  check(s.ts_min, s.ts_max, "ts", false);
  if (!(s.fraction >= 0.0 && s.fraction < 1.0)) throw Failure("La fracción de la región debe estar entre 0 y 1.");
  return s;
}

std::vector<std::string> search_warnings(const SearchResult& result, const SearchSettings& settings,
                                         const LengthFrequency& data, const LfqBootstrap* boot) {
  const SearchSettings s = resolved(settings, data);
  std::vector<std::string> out;
  // Within half a percent of the range: the grid's edge row, or a search
  // pressed against its bound.
  const auto at_edge = [](double v, double lo, double hi) {
    // The slack is half a percent of the range: for 20 to 60 it is 0.2, so a best value at or
    // below 20.2, or at or above 59.8, is reported. A fixed parameter, with hi equal to lo, is
    // never reported.
    const double slack = 0.005 * (hi - lo);
    return hi > lo && (v <= lo + slack || v >= hi - slack);
  };
  const auto say = [&](const char* name, double lo, double hi) {
    out.push_back(std::string("El máximo de Rn está en el borde del intervalo buscado de ") + name + " (" +
                  shortest_text(lo) + " a " + shortest_text(hi) + "): el máximo puede estar fuera de él.");
  };
  if (at_edge(result.best.linf, s.linf_min, s.linf_max)) say("L∞", s.linf_min, s.linf_max);
  if (at_edge(result.best.k, s.k_min, s.k_max)) say("K", s.k_min, s.k_max);
  if (boot && boot->failed > 0) {
    out.push_back(std::to_string(boot->failed) + " de " + std::to_string(boot->resamples) +
                  " remuestreos no dieron ninguna curva y quedan fuera del intervalo.");
  }
  return out;
}

SearchResult search(const LengthFrequency& data, const Restructured& r, const SearchSettings& settings,
                    const std::atomic<bool>* cancel) {
  // Without peaks every curve's score would throw, so this is checked once, before any scorer is
  // built.
  if (!(r.asp > 0.0)) throw Failure("Las muestras reestructuradas no tienen picos: no se puede puntuar ninguna curva.");
  const SearchSettings s = resolved(settings, data);
  SearchResult out;
  switch (s.method) {
    case SearchMethod::Surface:
      out = run_surface(data, r, s, cancel);
      break;
    case SearchMethod::Annealing:
      out = run_annealing(data, r, s, cancel);
      break;
    case SearchMethod::Genetic:
      out = run_genetic(data, r, s, cancel);
      break;
  }
  // A cancelled result has no best curve, so φ′ is left unset.
  if (!out.cancelled) out.phi = phi_prime(out.best.linf, out.best.k);
  return out;
}

LfqBootstrap bootstrap(const LengthFrequency& data, int ma, bool sqrt_correction, const SearchSettings& settings,
                       int resamples, std::uint64_t seed, double level, int threads, const Progress& progress,
                       const std::atomic<bool>* cancel) {
  LfqBootstrap out;
  out.resamples = std::max(resamples, 0);
  out.seed = seed;
  out.level = level;
  // Zero or negative resamples give an empty result without error.
  if (out.resamples == 0) return out;
  SearchSettings inner = resolved(settings, data);
  inner.threads = 1;  // the resamples run in parallel instead
  const auto n = static_cast<std::size_t>(out.resamples);
  std::vector<GrowthCurve> est(n);
  std::vector<char> ok(n, 0);
  std::atomic<int> done{0};
  std::atomic<bool> finished{false};
  // The resamples run on a separate thread, so this thread can report progress every 40 ms through
  // the caller's callback.
  std::thread runner([&] {
    parallel_for(n, threads, cancel, [&](std::size_t i, int) {
      // Each resample is seeded from its index, so its draw is the same whatever the thread count.
      std::mt19937_64 rng(stream_seed(seed, i));
      LengthFrequency copy = data;
      for (std::size_t sidx = 0; sidx < copy.samples(); ++sidx) {
        auto& c = copy.counts[sidx];
        // A multinomial draw by sequential binomials: the cost does not grow
        // with the number of fish.
        auto left = static_cast<long long>(std::llround(data.total(sidx)));
        double weight_left = data.total(sidx);
        for (std::size_t k = 0; k < c.size(); ++k) {
          const double w = data.counts[sidx][k];
          // The last class, or a class holding all the remaining weight, takes whatever fish are
          // left, so the sample's rounded total is kept. With counts {2, 6, 2}: the first class
          // draws Binomial(10, 0.2), say 3; the second draws Binomial(7, 6/8), say 5; the last
          // takes 2.
          if (left <= 0 || k + 1 == c.size() || w >= weight_left) {
            c[k] = static_cast<double>(std::max(left, 0LL));
            left = 0;
            std::fill(c.begin() + static_cast<long>(k) + 1, c.end(), 0.0);
            break;
          }
          std::binomial_distribution<long long> binom(left, std::clamp(w / weight_left, 0.0, 1.0));
          const long long drawn = std::min(binom(rng), left);
          c[k] = static_cast<double>(drawn);
          left -= drawn;
          weight_left -= w;
        }
      }
      // A Failure in restructuring or searching, or a resample without peaks, leaves ok[i] at 0
      // and is counted as failed, not raised.
      try {
        const Restructured rr = restructure(copy, ma, sqrt_correction);
        if (rr.asp > 0.0) {
          SearchSettings s = inner;
          // The inner search gets a seed distinct from the resample's stream, derived from the
          // same index.
          s.seed = stream_seed(seed ^ 0x5DEECE66DULL, i);
          const SearchResult res = search(copy, rr, s, nullptr);
          est[i] = res.best;
          ok[i] = 1;
        }
      } catch (const Failure&) {
      }
      done.fetch_add(1);
    });
    finished = true;
  });
  while (!finished.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (progress) progress(done.load(), out.resamples);
  }
  runner.join();
  out.done = done.load();
  if (progress) progress(out.done, out.resamples);
  // Fewer completed resamples than requested means the run was cancelled, and no intervals are
  // given.
  out.cancelled = out.done < out.resamples;
  if (out.cancelled) return out;
  for (std::size_t i = 0; i < n; ++i) {
    if (ok[i]) {
      out.estimates.push_back(est[i]);
    } else {
      ++out.failed;
    }
  }
  if (out.estimates.empty()) throw Failure("Ningún remuestreo del bootstrap dejó picos que puntuar.");
  // The tails are split evenly: level 0.95 gives percentiles 0.025 and 0.975 of the successful
  // estimates.
  const double a = (1.0 - level) / 2.0;
  const auto interval = [&](auto get) {
    std::vector<double> v;
    for (const GrowthCurve& g : out.estimates) v.push_back(get(g));
    return std::array<double, 2>{percentile(v, a), percentile(std::move(v), 1.0 - a)};
  };
  out.linf = interval([](const GrowthCurve& g) { return g.linf; });
  out.k = interval([](const GrowthCurve& g) { return g.k; });
  out.phi = interval([](const GrowthCurve& g) { return phi_prime(g.linf, g.k); });
  out.c = interval([](const GrowthCurve& g) { return g.c; });
  out.ts = interval([](const GrowthCurve& g) { return g.ts; });
  return out;
}

}  // namespace nalvi::lfq
