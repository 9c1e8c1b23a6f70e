// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "core/tags/tag_data.h"
#include "core/tags/tag_methods.h"

// Tag-recapture records drawn from Francis's (1988) model, for tests,
// benchmarks and demonstrations: lengths at tagging uniform on [l1_lo, l1_hi],
// times at liberty uniform on [dt_lo, dt_hi] years from tagging times uniform
// within [2000, 2001), increments normal with mean μ + m and standard
// deviation √(ν²μ² + s²), where μ is the seasonal von Bertalanffy increment.
namespace nalvi::tags {

struct TagSimulation {
  int n = 200;
  double alpha = 20.0, beta = 40.0;
  double g_alpha = 10.0, g_beta = 4.0;
  double nu = 0.0, s = 0.0, m = 0.0, u = 0.0, w = 0.0;
  double l1_lo = 10.0, l1_hi = 50.0;
  double dt_lo = 0.3, dt_hi = 3.0;
};

// Deterministic for a seed: record i is drawn from its own generator seeded
// from (seed, i).
std::vector<TagRecord> simulate_tag_records(const TagSimulation& sim, std::uint64_t seed);

// GROTAG's expected increment μ (Francis 1988, eq. 3 with the seasonal time of eq. 6).
double grotag_increment(double alpha, double beta, double g_alpha, double g_beta, double u, double w,
                        const TagRecord& r);

}  // namespace nalvi::tags
