// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running sums over ages kept four to a vector register while the terms of
// four ages are worked out side by side: every sum still adds its terms one
// age after another, so it rounds exactly as the plain loop does. Used where
// the processor has AVX2 (four_lanes()).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NALVI_AGE_ORDER_SUMS 1

namespace nalvi::analysis {

inline bool four_lanes() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// a, b, c, d hold the terms of four sums for ages i..i+3 (lane j: age i + j);
// sums holds those four sums. Adds age i's four terms, then age i+1's, ...
__attribute__((target("avx2"))) inline void add_in_age_order(__m256d& sums, __m256d a, __m256d b, __m256d c,
                                                             __m256d d) {
  const __m256d ab_even = _mm256_unpacklo_pd(a, b), ab_odd = _mm256_unpackhi_pd(a, b);
  const __m256d cd_even = _mm256_unpacklo_pd(c, d), cd_odd = _mm256_unpackhi_pd(c, d);
  sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_even, cd_even, 0x20));
  sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x20));
  sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_even, cd_even, 0x31));
  sums = _mm256_add_pd(sums, _mm256_permute2f128_pd(ab_odd, cd_odd, 0x31));
}

// The same for two sums.
__attribute__((target("avx2"))) inline void add_in_age_order(__m128d& sums, __m256d a, __m256d b) {
  const __m256d even = _mm256_unpacklo_pd(a, b), odd = _mm256_unpackhi_pd(a, b);
  sums = _mm_add_pd(sums, _mm256_castpd256_pd128(even));
  sums = _mm_add_pd(sums, _mm256_castpd256_pd128(odd));
  sums = _mm_add_pd(sums, _mm256_extractf128_pd(even, 1));
  sums = _mm_add_pd(sums, _mm256_extractf128_pd(odd, 1));
}

// |x| in every lane.
__attribute__((target("avx2"))) inline __m256d magnitude(__m256d x) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

}  // namespace nalvi::analysis
#endif
