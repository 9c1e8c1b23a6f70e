// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Observations for a test: puts ages, lengths and frequencies into a
// Workspace the way a loaded data file leaves them.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/data/state.h"

namespace nalvi::testing {

// One column of observations, written as a list of numbers (blanks allowed)
// or taken from a vector of doubles or values.
struct Column {
  std::vector<Value> values;

  Column() = default;
  Column(std::initializer_list<Value> v) : values(v) {}
  Column(const std::vector<Value>& v) : values(v) {}                    // NOLINT: implicit on purpose
  Column(const std::vector<double>& v) : values(v.begin(), v.end()) {}  // NOLINT: implicit on purpose
};

// Replaces the observations in s and leaves every other field alone: edad,
// talla and n_datos from ages and lengths (no ages: empty arrays, n_datos 0);
// with freqs, frecuencia holds them and n_frec = n_datos, otherwise n_frec is
// 0 and frecuencia is kept as it was.
inline void fill_state(Workspace& s, const Column& ages, const Column& lengths, const Column& freqs = {}) {
  const int n = static_cast<int>(ages.values.size());
  s.n_frec = 0;
  s.n_datos = 0;
  if (n == 0) {
    s.edad.clear();
    s.talla.clear();
    return;
  }
  s.edad.resize(n);
  s.talla.resize(n);
  for (int i = 1; i <= n; ++i) {
    s.edad(i) = ages.values[static_cast<std::size_t>(i - 1)];
    s.talla(i) = lengths.values[static_cast<std::size_t>(i - 1)];
  }
  s.n_datos = static_cast<nalvi::Counter>(n);
  if (!freqs.values.empty()) {
    const int m = static_cast<int>(freqs.values.size());
    s.frecuencia.resize(m);
    for (int i = 1; i <= m; ++i) s.frecuencia(i) = freqs.values[static_cast<std::size_t>(i - 1)];
    s.n_frec = s.n_datos;
  }
}

// A fresh state holding just these observations.
inline Workspace make_state(const Column& ages, const Column& lengths, const Column& freqs = {}) {
  Workspace s;
  fill_state(s, ages, lengths, freqs);
  return s;
}

}  // namespace nalvi::testing
