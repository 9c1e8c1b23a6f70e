// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/data/failure.h"

namespace nalvi {

// A value read from the data file: a number, or blank (an empty field).
// A blank counts as 0 in every calculation and shows as an empty cell.
struct Value {
  double num = 0.0;
  bool blank = false;

  Value() = default;
  Value(double v) : num(v) {}  // NOLINT: values are used as plain numbers
  static Value Blank() {
    Value v;
    v.blank = true;
    return v;
  }
  operator double() const { return num; }  // NOLINT
};

// An array addressed 1..count. Resizing drops the old contents; an empty
// range (count below 1) is a failure, as is any access outside 1..count.
template <class T>
class Array1 {
 public:
  void resize(int count) {
    if (count < 1) throw Failure(fail::kEmptyRange);
    items_.assign(static_cast<std::size_t>(count), T{});
  }
  void clear() { items_.clear(); }
  int count() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }

  T& operator()(int i) {
    if (i < 1 || i > count()) throw Failure(fail::kIndexOutOfRange);
    return items_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    if (i < 1 || i > count()) throw Failure(fail::kIndexOutOfRange);
    return items_[static_cast<std::size_t>(i - 1)];
  }
  // Unchecked 0-based access for hot loops whose bounds are already proven.
  T* data() { return items_.data(); }
  const T* data() const { return items_.data(); }
  std::vector<T>& raw() { return items_; }
  const std::vector<T>& raw() const { return items_; }

 private:
  std::vector<T> items_;
};

// The counters of observations and pairs: 32-bit, so that an overflow can
// only happen past 2^31 - 1.
using Counter = std::int32_t;
inline void increment(Counter& counter) {
  if (counter == INT32_MAX) throw Failure(fail::kCounterOverflow);
  ++counter;
}
inline Counter to_counter(long long v) {
  if (v > INT32_MAX || v < INT32_MIN) throw Failure(fail::kCounterOverflow);
  return static_cast<Counter>(v);
}
inline void increment(std::int16_t& counter) {
  if (counter == INT16_MAX) throw Failure(fail::kCounterOverflow);
  ++counter;
}

// The loaded observations and the results of the last linear method run on
// them. Computations are free functions taking it by reference, so each test
// builds its own; the application owns exactly one.
struct Workspace {
  Array1<Value> edad;
  Array1<Value> talla;
  Array1<Value> frecuencia;
  Array1<double> x_reg;
  Array1<double> y_reg;
  Array1<double> x_met;
  Array1<double> y_met;
  Array1<double> peso;
  double a_reg = 0.0;
  double b_reg = 0.0;
  double r2_reg = 0.0;
  double k_vb = 0.0;
  double linf_vb = 0.0;
  Counter n_datos = 0;
  Counter n_pares = 0;
  Counter n_frec = 0;

  // What the last load left out or read specially, for its message. Rows
  // whose age or length was missing (file line numbers, in file order), and
  // how many rows had no frequency (counted as 0).
  std::vector<long> omitidas;
  long sin_frecuencia = 0;

  // Each row's group, an index into grupos (empty when the file has no group
  // column); permuted with the rows by the sort.
  std::vector<std::string> grupos;
  std::vector<std::uint32_t> grupo;

  // The observations of another record (a completed load), replacing these;
  // the results of the methods stay as they are.
  void take_observations(Workspace&& from) {
    edad = std::move(from.edad);
    talla = std::move(from.talla);
    frecuencia = std::move(from.frecuencia);
    n_datos = from.n_datos;
    n_frec = from.n_frec;
    omitidas = std::move(from.omitidas);
    sin_frecuencia = from.sin_frecuencia;
    grupos = std::move(from.grupos);
    grupo = std::move(from.grupo);
  }
};

}  // namespace nalvi
