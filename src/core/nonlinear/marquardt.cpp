// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/nonlinear/marquardt.h"

#include <bit>
#include <cmath>
#include <string>

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/nonlinear/repeated_sum.h"

namespace nalvi {
namespace {

constexpr double kLambda0 = 0.1;
constexpr double kNu0 = 4.0;
constexpr double kTolerance = 1.0001;   // a new SSQ may exceed the old one by 0.01 %
constexpr double kLambdaTest = 0.0002;  // below it the convergence measure is tested
constexpr int kMaxIterations = 100;
constexpr int kMaxAttempts = 100;
constexpr double kLower = -1E20;
constexpr double kUpper = 1E20;
constexpr std::uint64_t kMaxCopies = std::uint64_t{1} << 53;  // counts a double holds exactly

std::string F(double x) { return fixed4_text(x); }

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

double sign(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

bool same_bits(const Params& a, const Params& b) {
  for (int j = 0; j < kNP; ++j) {
    if (std::bit_cast<std::uint64_t>(a[j]) != std::bit_cast<std::uint64_t>(b[j])) return false;
  }
  return true;
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// modelo's exponential, and modelo given it: the same operations in the same
// order as modelo(t, b).
double model_exp(double t, const Params& b) { return exp_checked(checked(checked(t - b[2]) * (-b[1]))); }
double model_at(double e, const Params& b) { return checked(b[0] * (1.0 - e)); }

// Difference quotients d(1..NP) at age t, moving b as the scale-and-restore
// sequence leaves it; returns the model value at the b it leaves. Moving L_inf
// leaves the exponential as it is, so the L_inf quotient and the final value
// (when K and t0 came back bit for bit) share one.
double perturbed_quotients(double t, Params& b, std::array<double, kNP + 2>& d) {
  const double k = b[1], t0 = b[2];
  b[0] = checked(b[0] * 1.02);
  const double e = model_exp(t, b);
  const double yplus = model_at(e, b);
  b[0] = checked(0.98 * b[0]) / 1.02;
  const double yminus = model_at(e, b);
  b[0] = b[0] / 0.98;
  d[1] = div(checked(yplus - yminus), checked(b[0] * 0.04));
  for (int j = 1; j < kNP; ++j) {
    b[j] = checked(b[j] * 1.02);
    const double yplus_j = modelo(t, b);
    b[j] = checked(0.98 * b[j]) / 1.02;
    const double yminus_j = modelo(t, b);
    b[j] = b[j] / 0.98;
    d[j + 1] = div(checked(yplus_j - yminus_j), checked(b[j] * 0.04));
  }
  return same_bits(b[1], k) && same_bits(b[2], t0) ? model_at(e, b) : modelo(t, b);
}

// The quotients and residual d(NP + 1) of one observation. What
// perturbed_quotients() gives is a function of the bits of t and b alone, so a
// row whose age and b are those of the previous computed row replays it: rows
// come sorted by age and b stops drifting within a few rows, so most rows skip
// their seven exps.
class RowQuotients {
 public:
  void operator()(double t, double y, Params& b, std::array<double, kNP + 2>& d) {
    if (!(valid_ && same_bits(t, t_) && same_bits(b, before_))) {
      const Params before = b;
      model_ = perturbed_quotients(t, b, d_);
      t_ = t;
      before_ = before;
      after_ = b;
      valid_ = true;
    }
    b = after_;
    for (int j = 1; j <= kNP; ++j) d[j] = d_[j];
    d[kNP + 1] = checked(y - model_);
  }

 private:
  bool valid_ = false;
  double t_ = 0.0;
  Params before_{};
  Params after_{};
  std::array<double, kNP + 2> d_{};
  double model_ = 0.0;
};

void append_parameters(ReportSink& report, const Params& b) {
  report.append(F(b[0]) + blanks(10) + F(b[1]) + blanks(10) + F(b[2]) + kCrLf);
}

}  // namespace

double modelo(double t, const Params& b) { return model_at(model_exp(t, b), b); }

std::uint64_t total_copies(const std::vector<Observacion>& obs) {
  std::uint64_t total = 0;
  for (const Observacion& o : obs) total += o.copias;
  return total;
}

double suma_cuadrados(const std::vector<Observacion>& obs, const Params& b) {
  RowSum ssq(total_copies(obs));
  ModelByAge model(b);
  for (const Observacion& o : obs) {
    if (o.copias == 0) continue;
    const double r = checked(o.y - model(o.x));
    // Every copy adds the same term (its weight is 1), in order.
    ssq.add(checked(r * r) * 1.0, o.copias);
  }
  return checked(ssq.value());
}

Matrix ecuaciones_normales(const std::vector<Observacion>& obs, Params& b) {
  const std::uint64_t total = total_copies(obs);
  std::array<std::array<RowSum, kNP + 2>, kNP + 1> sums{};
  for (auto& row : sums) row.fill(RowSum(total));
  std::array<double, kNP + 2> d{};
  RowQuotients quotients;
  // The products d(j) d(k), j, k <= NP, of consecutive rows are the same as
  // long as the quotients are (a run of equal ages once b has settled): they
  // are formed once for the run and added to their sums as one repeated term
  // (RowSum adds a term n times exactly as n additions would). Each sum still
  // gets its terms in row order. d(j) d(k) = d(k) d(j) bit for bit, so the
  // upper triangle is summed and the lower one copied.
  std::array<double, kNP + 1> run_d{};
  std::array<std::array<double, kNP + 1>, kNP + 1> run_terms{};
  std::uint64_t run_copies = 0;
  const auto end_run = [&] {
    if (run_copies == 0) return;
    for (int j = 1; j <= kNP; ++j) {
      for (int k = j; k <= kNP; ++k) sums[j][k].add(run_terms[j][k], run_copies);
    }
    run_copies = 0;
  };
  auto add_terms = [&](std::uint64_t copies) {
    bool same = run_copies > 0;
    for (int j = 1; j <= kNP && same; ++j) same = same_bits(d[j], run_d[j]);
    if (!same) {
      end_run();
      for (int j = 1; j <= kNP; ++j) {
        run_d[j] = d[j];
        for (int k = j; k <= kNP; ++k) run_terms[j][k] = checked(d[j] * d[k]) * 1.0;
      }
    }
    run_copies += copies;
    for (int j = 1; j <= kNP; ++j) sums[j][kNP + 1].add(checked(d[j] * d[kNP + 1]) * 1.0, copies);
  };
  // Beyond the repeated rows' range a sum weighs each row's copies at once,
  // which is not the same as one addition per copy: no runs there.
  const bool runs = sums[1][1].repeated();
  for (const Observacion& o : obs) {
    std::uint64_t left = o.copias;
    if (!runs && left > 0) {
      // Beyond the repeated rows' range each row is evaluated once: the drift
      // of b through the scale-and-restore steps is rounding noise, and
      // following it copy by copy would cost time in proportion to the total.
      quotients(o.x, o.y, b, d);
      add_terms(left);
      end_run();
      continue;
    }
    while (left > 0) {
      const Params before = b;
      quotients(o.x, o.y, b, d);
      if (same_bits(before, b)) {
        // b has come back to itself, so every remaining copy gives these very
        // quotients and leaves b unchanged.
        add_terms(left);
        left = 0;
      } else {
        add_terms(1);
        --left;
      }
    }
  }
  end_run();
  Matrix a{};
  for (int j = 1; j <= kNP; ++j) {
    for (int k = j; k <= kNP + 1; ++k) a[j][k] = checked(sums[j][k].value());
    for (int k = 1; k < j; ++k) a[j][k] = a[k][j];
  }
  return a;
}

void resolver(Matrix& m, double lambda) {
  std::array<double, kNP + 2> s{};
  std::array<double, kNP + 2> d{};
  // Scale to unit diagonal and damp: the diagonal becomes 1 + lambda.
  for (int k = 1; k <= kNP; ++k) {
    s[k] = sqrt_checked(m[k][k]);
    if (s[k] <= 0.0) s[k] = 1.0;
    m[k][k] = checked(checked(s[k] * s[k]) * (1.0 + lambda));
    s[k] = div(1.0, s[k]);
  }
  s[kNP + 1] = 1.0;
  for (int j = 1; j <= kNP + 1; ++j) {
    for (int k = 1; k <= kNP; ++k) m[k][j] = checked(s[j] * checked(s[k] * m[k][j]));
  }
  // Border: row NP + 1 is zero, column NP + 2 zero apart from its first element.
  d[kNP + 1] = -1.0;
  m[1][kNP + 2] = 1.0;
  // Each pass pivots on M(1, 1) and shifts the array one row up and one column
  // left; after NP passes column 1 is the solution and columns 2..NP + 1 the
  // inverse.
  for (int pass = 1; pass <= kNP; ++pass) {
    for (int k = 1; k <= kNP; ++k) d[k] = m[k][1];
    for (int j = 1; j <= kNP + 1; ++j) {
      for (int k = 1; k <= kNP; ++k) {
        m[k][j] = checked(m[k + 1][j + 1] - div(checked(m[1][j + 1] * d[k + 1]), d[1]));
      }
    }
  }
  for (int k = 1; k <= kNP; ++k) {
    m[k][1] = checked(s[k] * m[k][1]);
    for (int j = 2; j <= kNP + 1; ++j) m[k][j] = checked(s[j - 1] * checked(s[k] * m[k][j]));
  }
}

std::vector<Observacion> observaciones(const Workspace& s, Modo modo) {
  std::vector<Observacion> obs;
  obs.reserve(static_cast<std::size_t>(s.n_datos > 0 ? s.n_datos : 0));
  std::uint64_t total = 0;
  for (int i = 1; i <= s.n_datos; ++i) {
    Observacion o;
    o.x = s.edad(i).num;
    o.y = s.talla(i).num;
    if (modo == Modo::Ponderado) {
      // Copies j = 1, 2, ... while j <= frequency: none below 1 (blank or negative).
      const double f = s.frecuencia(i).num;
      if (f >= static_cast<double>(kMaxCopies)) throw Failure(fail::kOverflow);
      o.copias = f >= 1.0 ? static_cast<std::uint64_t>(std::floor(f)) : 0;
    }
    total += o.copias;
    if (total > kMaxCopies) throw Failure(fail::kOverflow);
    obs.push_back(o);
  }
  return obs;
}

namespace {

ResultadoMarquardt fit_observations(std::vector<Observacion> observations, double linf0, double k0, double t00,
                                    ReportSink& report) {
  ResultadoMarquardt res;
  res.obs = std::move(observations);
  const std::vector<Observacion>& obs = res.obs;
  res.n = 0;
  for (const Observacion& o : obs) res.n += o.copias;
  const double degrees = static_cast<double>(res.n) - kNP;  // N - NP

  Params b = {linf0, k0, t00};
  Params saved{};
  double ssq = suma_cuadrados(obs, b);
  report.append("Suma de Cuadrados Inicial =" + blanks(11) + F(ssq) + kCrLf);

  int n = 0;
  double lambda = kLambda0;
  double nu = kNu0;
  Matrix a{};
  Matrix m{};
  enum class Next { Iterate, Interrupt, End };
  for (;;) {
    // Iteration start.
    const double ssq_prev = ssq;
    n = n + 1;
    Next next = Next::Interrupt;
    if (n < kMaxIterations + 1) {
      int r = 1;
      a = ecuaciones_normales(obs, b);
      for (;;) {  // attempts within the iteration
        m = a;
        if (n == 0) {
          // The pass after an interruption: inverse and SSQ at the last accepted b.
          resolver(m, lambda);
          ssq = suma_cuadrados(obs, b);
          next = Next::End;
          break;
        }
        resolver(m, lambda);
        report.append("ITERACION" + blanks(6) + std::to_string(n) + kCrLf);
        report.append(std::string("Parámetros ....") + kCrLf);
        double flag = 1.0;
        double c = 0.0;
        for (int i = 0; i < kNP; ++i) {
          const double delta = m[i + 1][1];
          c = c + std::fabs(div(delta, sqrt_checked(m[i + 1][i + 2])));
          saved[i] = b[i];
          b[i] = checked(b[i] + delta);
          if ((kUpper - b[i]) * sign(b[i] - kLower) < 0.0) flag = -1.0;
          append_parameters(report, b);
        }
        report.append(kCrLf);
        ssq = suma_cuadrados(obs, b);
        report.append(std::string(kCrLf) + "Suma de Cuadrados Actual = " + blanks(5) + F(ssq) + blanks(8) +
                      " LAMBDA = " + blanks(5) + F(lambda) + kCrLf);
        if (nu == 0.0) {  // the pass with lambda = 0 after convergence: its step stays
          next = Next::End;
          break;
        }

        // Both tests in multiplied form, so that lambda = 0 accepts every step.
        bool accept = false;
        if (!(flag * lambda < 0.0)) {
          accept = checked(ssq * lambda) <= checked(checked(kTolerance * ssq_prev) * lambda);
        }
        if (!accept) {
          nu = kNu0;
          lambda = checked(nu * lambda);
          b = saved;
          r = r + 1;
          if (r > kMaxAttempts) {
            next = Next::Interrupt;
            break;
          }
          continue;  // a new attempt with the same A
        }
        // Convergence measure: sum of |step| / standard error. A perfect fit
        // (SSQ exactly 0) has converged; its measure would divide by zero.
        if (ssq == 0.0 && degrees > 0.0) {
          c = 0.0;
        } else {
          c = div(c, sqrt_checked(div(ssq, degrees)));
        }
        nu = 2.0 * nu;
        lambda = lambda / nu;
        if (!(lambda > kLambdaTest) && !(c > kNP * (kNP * 0.001))) {
          lambda = 0.0;
          nu = 0.0;  // the next iteration is the final pass
        }
        next = Next::Iterate;
        break;
      }
    }
    if (next == Next::End) break;
    if (next == Next::Interrupt) {
      report.append(std::string("Se interrumpe despues de 100 Iteraciones") + kCrLf);
      res.interrumpido = true;
      n = -1;
      lambda = 0.0;
      nu = 0.0;
    }
  }
  res.b = b;
  res.ssq = ssq;
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= kNP; ++j) res.c[i][j] = m[i][j + 1];
  }
  return res;
}

}  // namespace

ResultadoMarquardt ajuste_marquardt(Workspace& s, Modo modo, double linf0, double k0, double t00, ReportSink& report) {
  std::vector<Observacion> obs = observaciones(s, modo);
  // peso: one weight per loaded row, the number of times the row counts. The
  // sums add each row's term that many times in a row, which is exactly what
  // summing the rows repeated one after the other gives.
  s.peso.resize(s.n_datos);
  for (int i = 1; i <= s.n_datos; ++i) s.peso(i) = static_cast<double>(obs[static_cast<std::size_t>(i - 1)].copias);
  return fit_observations(std::move(obs), linf0, k0, t00, report);
}

ResultadoMarquardt ajuste_marquardt(const Workspace& s, Modo modo, double linf0, double k0, double t00,
                                    ReportSink& report) {
  return fit_observations(observaciones(s, modo), linf0, k0, t00, report);
}

}  // namespace nalvi
