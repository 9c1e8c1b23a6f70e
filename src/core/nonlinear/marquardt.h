// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/data/state.h"
#include "core/nonlinear/report_sink.h"

// Non-linear least squares fit of L(t) = L_inf (1 - exp(-K (t - t0))) by
// Marquardt's method: normal equations from central difference quotients,
// scaled to unit diagonal, damped by lambda and solved by an in-place
// elimination that gives the step and the inverse matrix together.
namespace nalvi {

inline constexpr int kNP = 3;  // number of parameters

// b = (L_inf, K, t0).
using Params = std::array<double, kNP>;

// 1-based matrices of the fit: rows 1..NP + 1, columns 1..NP + 2; index 0 unused.
using Matrix = std::array<std::array<double, kNP + 3>, kNP + 2>;

enum class Modo { NoPonderado, Ponderado };

// One loaded observation of the fit and how many times it counts: 1 each in
// unweighted mode, its number of copies (whole j with 1 <= j <= frequency) in
// weighted mode.
struct Observacion {
  double x = 0.0;
  double y = 0.0;
  std::uint64_t copias = 1;
};

// What a run leaves for the statistics.
struct ResultadoMarquardt {
  Params b{};
  double ssq = 0.0;
  Matrix c{};                 // C(i, j) = M(i, j + 1) of the last solve, i, j = 1..NP
  std::uint64_t n = 0;        // observations counting every repetition
  bool interrumpido = false;  // ended at the iteration or attempt limit
  std::vector<Observacion> obs;
};

// L(t) = b1 (1 - exp((t - b3) (-b2))).
double modelo(double t, const Params& b);

// modelo(t, b) for a fixed b, kept for the previous age: a run of equal ages
// (the data are sorted by age) costs one exp. The same bits in give the same
// bits out, so this changes no result.
class ModelByAge {
 public:
  explicit ModelByAge(const Params& b) : b_(b) {}
  double operator()(double t) {
    if (!(valid_ && std::bit_cast<std::uint64_t>(t) == std::bit_cast<std::uint64_t>(t_))) {
      value_ = modelo(t, b_);
      t_ = t;
      valid_ = true;
    }
    return value_;
  }

 private:
  const Params& b_;
  bool valid_ = false;
  double t_ = 0.0;
  double value_ = 0.0;
};

// Sum over every observation (repetitions included, in order) of
// (Y - modelo(X))^2 * 1.
double suma_cuadrados(const std::vector<Observacion>& obs, const Params& b);

// Normal equations at b: A(1..NP, 1..NP) = J'J, A(1..NP, NP + 1) = J'r, from the
// central difference quotients. The quotients scale b_j by 1.02 and back by
// (0.98 b_j) / 1.02 and / 0.98, which need not restore b_j bit for bit; b is
// left as that sequence leaves it, observation after observation.
Matrix ecuaciones_normales(const std::vector<Observacion>& obs, Params& b);

// Solves, on a copy of A, (H) delta = g with H = A(1..NP, 1..NP) whose diagonal
// is multiplied by (1 + lambda), g = A(1..NP, NP + 1). Afterwards M(k, 1) is
// delta(k) and M(k, j + 1) is H^-1(k, j).
void resolver(Matrix& m, double lambda);

// The observations of the fit in the given mode: the loaded rows in order with
// their number of copies. Throws Failure when the total does not fit in a
// double exactly (above 2^53).
std::vector<Observacion> observaciones(const Workspace& s, Modo modo);

// The whole run: appends the iteration report to `report`; writes `peso` (one
// entry per loaded row, its number of copies). Throws Failure on any
// arithmetic failure; what was appended before stays.
ResultadoMarquardt ajuste_marquardt(Workspace& s, Modo modo, double linf0, double k0, double t00, ReportSink& report);
// The same fit leaving s as it is (no peso written): for callers that only
// compare with it, without copying the rows.
ResultadoMarquardt ajuste_marquardt(const Workspace& s, Modo modo, double linf0, double k0, double t00,
                                    ReportSink& report);

}  // namespace nalvi
