// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/linear/methods.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/exchange_sort.h"
#include "core/data/numtext.h"

namespace nalvi {
namespace {

// Exchange sort of the pairs (x(i), y(i)) on one of them as key, with exactly
// the permutation of the plain double loop "for i < j: if key(j) before
// key(i), exchange pairs i and j" (the charts rely on which pair of equal keys
// ends at index 1 or n), in O(n log n) however the keys tie: the pairs of a
// fit are often noisy lengths with many equal values, for which the loop
// makes on the order of n² exchanges.
// Descending order is the ascending order of the negated keys: "y(j) > y(i)"
// is "−y(j) < −y(i)" for every number.
void sort_pairs(std::vector<double>& x, std::vector<double>& y, bool key_is_x, bool descending) {
  std::vector<double> keys = key_is_x ? x : y;
  if (descending) {
    for (double& k : keys) k = -k;
  }
  const std::vector<int> order = exchange_sort_order(keys);
  apply_order(x, order);
  apply_order(y, order);
}

// True when every value of v[0..n) is the same number. The sums below can
// leave a rounding residue where the exact result is 0 (e.g. three x of 0.1
// give Sxx - n·x̄² of about 1e-17), which would turn "no spread" into a
// meaningless huge slope instead of the division by zero it is.
bool all_equal(const double* v, int n) {
  for (int i = 1; i < n; ++i) {
    if (v[i] != v[0]) return false;
  }
  return true;
}

}  // namespace

// Ordinary least squares of y on x over the n_pares method pairs:
//   b = (Σxy − (n·x̄)·ȳ) / (Σx² − n·x̄²),  a = ȳ − b·x̄,
//   r² = b²·s²x / s²y  with s² = SS / (n − 1).
// Each sum is its own pass from 0 in index order, so results do not depend on
// the machine. The fields are written in the order x_reg, y_reg, b_reg, a_reg,
// r2_reg; a failing step leaves the later ones as they were.
void ajuste_lineal(Workspace& s) {
  const int n = s.n_pares;
  s.x_reg.resize(n);
  s.y_reg.resize(n);
  for (int i = 1; i <= n; ++i) s.y_reg(i) = s.y_met(i);
  for (int i = 1; i <= n; ++i) s.x_reg(i) = s.x_met(i);
  const double* x = s.x_reg.data();
  const double* y = s.y_reg.data();
  const double nd = n;

  double sxy = 0.0;
  for (int i = 0; i < n; ++i) sxy += x[i] * y[i];
  checked(sxy);
  double sx = 0.0;
  for (int i = 0; i < n; ++i) sx += x[i];
  const double xbar = div(checked(sx), nd);
  double sy = 0.0;
  for (int i = 0; i < n; ++i) sy += y[i];
  const double ybar = div(checked(sy), nd);
  double sxx = 0.0;
  for (int i = 0; i < n; ++i) sxx += x[i] * x[i];
  checked(sxx);
  double ssx = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = x[i] - xbar;
    ssx += d * d;
  }
  const double s2x = div(checked(ssx), nd - 1.0);
  double ssy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = y[i] - ybar;
    ssy += d * d;
  }
  const double s2y = div(checked(ssy), nd - 1.0);

  const double denom = all_equal(x, n) ? 0.0 : checked(sxx - nd * checked(xbar * xbar));
  s.b_reg = div(checked(sxy - checked(checked(nd * xbar) * ybar)), denom);
  s.a_reg = checked(ybar - checked(s.b_reg * xbar));
  const double b2 = checked(s.b_reg * s.b_reg);
  s.r2_reg = div(checked(b2 * s2x), all_equal(y, n) ? 0.0 : s2y);
}

// The pairs beyond n_pares (none after a fit) stay where they are.
static void sort_reg(Workspace& s, bool key_is_x) {
  const int n = s.n_pares;
  if (n < 2) return;
  std::vector<double> x(s.x_reg.raw().begin(), s.x_reg.raw().begin() + n);
  std::vector<double> y(s.y_reg.raw().begin(), s.y_reg.raw().begin() + n);
  sort_pairs(x, y, key_is_x, false);
  std::copy(x.begin(), x.end(), s.x_reg.raw().begin());
  std::copy(y.begin(), y.end(), s.y_reg.raw().begin());
}

void ordenar_por_x(Workspace& s) { sort_reg(s, true); }
void ordenar_por_y(Workspace& s) { sort_reg(s, false); }

namespace {

// Steps shared by the methods that pair each observation with the next one in
// age order: one pair fewer than observations, fresh x/y arrays, then the age
// sort, in this order so a failure leaves the same fields written.
int start_consecutive_pairs(Workspace& s) {
  s.n_pares = static_cast<Counter>(s.n_datos - 1);
  s.y_met.resize(s.n_pares);
  s.x_met.resize(s.n_pares);
  ordenar_edad_talla(s);
  return s.n_pares;
}

}  // namespace

// Ford-Walford: l(t+1) = a + b·l(t) with b = e^−K and a = L∞(1 − b), so
// K = −ln b and L∞ = a / (1 − b). Consecutive observations in age order are
// taken as one time step apart.
void metodo_fordw(Workspace& s) {
  const int n = start_consecutive_pairs(s);
  for (int i = 1; i <= n; ++i) s.x_met(i) = s.talla(i);
  for (int i = 1; i <= n; ++i) s.y_met(i) = s.talla(i + 1);
  ajuste_lineal(s);
  s.k_vb = -ln(s.b_reg);
  s.linf_vb = div(s.a_reg, 1.0 - s.b_reg);
}

// Gulland: Δl = a + b·l(t) with b = −(1 − e^−K) and a = −b·L∞, so
// K = −ln(1 + b) and L∞ = −a / b.
void metodo_gul(Workspace& s) {
  const int n = start_consecutive_pairs(s);
  for (int i = 1; i <= n; ++i) s.x_met(i) = s.talla(i);
  for (int i = 1; i <= n; ++i) s.y_met(i) = checked(s.talla(i + 1) - s.talla(i));
  ajuste_lineal(s);
  s.k_vb = -ln(1.0 + s.b_reg);
  s.linf_vb = div(-s.a_reg, s.b_reg);
}

// Gulland-Holt: Δl/Δt = K·L∞ − K·l̄ over each pair of consecutive
// observations, with l̄ their mean length, so K = −b and L∞ = −a / b. The
// actual age step divides each increment; equal ages divide by zero.
void metodo_gulh(Workspace& s) {
  const int n = start_consecutive_pairs(s);
  for (int i = 1; i <= n; ++i) s.x_met(i) = checked(s.talla(i + 1) + s.talla(i)) / 2.0;
  for (int i = 1; i <= n; ++i) {
    const double step = checked(s.edad(i + 1) - s.edad(i));
    if (step == 0.0) {
      throw Failure("Hay dos observaciones con la misma edad (" + shortest_text(s.edad(i)) +
                    "): Gulland-Holt divide cada incremento de talla entre la diferencia de edades, que aquí es 0; "
                    "necesita una observación por edad (datos agrupados). " +
                    fail::kDivisionByZero);
    }
    s.y_met(i) = div(checked(s.talla(i + 1) - s.talla(i)), step);
  }
  ajuste_lineal(s);
  s.k_vb = -s.b_reg;
  s.linf_vb = div(-s.a_reg, s.b_reg);
}

// Beverton-Holt: ln(L∞ − l(t)) = ln L∞ + K·t0 − K·t for the given L∞
// (linf_vb is the input), so K = −b; t0 = (a − ln L∞) / K is left to the
// caller. Only observations strictly shorter than L∞ are usable.
void metodo_bevh(Workspace& s) {
  s.y_met.resize(s.n_datos);
  s.x_met.resize(s.n_datos);
  ordenar_edad_talla(s);
  const double linf = s.linf_vb;
  std::vector<double> px, py;
  px.reserve(static_cast<std::size_t>(s.n_datos));
  py.reserve(static_cast<std::size_t>(s.n_datos));
  for (int i = 1; i <= s.n_datos; ++i) {
    const double l = s.talla(i);
    if (linf > l) {
      px.push_back(s.edad(i));
      py.push_back(ln(checked(linf - l)));
    }
  }
  s.n_pares = to_counter(static_cast<long>(px.size()));
  // Descending y: for growing lengths this is ascending age.
  sort_pairs(px, py, false, true);
  for (int i = 1; i <= s.n_pares; ++i) {
    s.x_met(i) = px[static_cast<std::size_t>(i - 1)];
    s.y_met(i) = py[static_cast<std::size_t>(i - 1)];
  }
  try {
    ajuste_lineal(s);
  } catch (const Failure& f) {
    // Where the usable lengths explain the failure, say so before the arithmetic.
    const std::string limit = "L_Inf = " + shortest_text(linf);
    if (px.size() < 2) {
      throw Failure((px.empty() ? "Ninguna talla es menor que " + limit : "Solo una talla es menor que " + limit) +
                    ": Beverton-Holt usa ln(L_Inf − talla) y necesita al menos dos tallas menores, de edades "
                    "distintas. " +
                    f.description());
    }
    if (all_equal(px.data(), static_cast<int>(px.size()))) {
      throw Failure("Todas las tallas menores que " + limit + " son de la misma edad (" + shortest_text(px[0]) +
                    "): no hay recta que ajustar. " + f.description());
    }
    throw;
  }
  s.k_vb = -s.b_reg;
}

double t0_bevh(const Workspace& s) { return div(checked(s.a_reg - ln(s.linf_vb)), s.k_vb); }

}  // namespace nalvi
