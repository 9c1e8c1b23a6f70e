// SPDX-License-Identifier: GPL-3.0-or-later
/* The floor for bench/whole_process.py: what `nalvi-cli marquardt FILE` does,
 * written as a bare C program with nothing but libm, so that the time left
 * between the two is the overhead of nalvi-cli itself (start, reading,
 * report), not of the fit.
 *
 * It reads plain `age,length` lines, sorts them by age as every load does
 * (the exchange loop's order, equal ages included), fits
 * L(t) = L_inf (1 - exp(-K (t - t0))) from 500, 1, 0.1 by the same Marquardt
 * iteration (central difference quotients that scale and restore each
 * parameter observation after observation, the scaled and damped normal
 * equations solved by the same elimination, the same acceptance and stopping
 * rules) and prints the same text: the iteration report, the residual table,
 * the parameter grids and both R-squared. Every sum runs in the same order
 * with the same operations, so the numbers are the same bits. Built with
 * -ffp-contract=off for that reason; Nalvi never links it.
 *
 * Unweighted only; no missing values, no header, no other layout. A
 * non-finite value anywhere stops it with status 1.
 *
 * Usage: vb_fit_floor FILE
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NP 3

static void fail(const char* what) {
  fprintf(stderr, "vb_fit_floor: %s\n", what);
  exit(1);
}

static double ok(double v) {
  if (!isfinite(v)) fail("resultado no finito");
  return v;
}

static double quot(double a, double b) {
  if (b == 0.0) fail("división por cero");
  return ok(a / b);
}

static double root(double x) {
  if (x < 0.0 || isnan(x)) fail("raíz de un negativo");
  return sqrt(x);
}

/* ---- output ---------------------------------------------------------- */

static char* out_buf;
static size_t out_len, out_cap;

static void put(const char* s, size_t n) {
  if (out_len + n > out_cap) {
    out_cap = (out_len + n) * 2 + 4096;
    out_buf = realloc(out_buf, out_cap);
    if (!out_buf) fail("sin memoria");
  }
  memcpy(out_buf + out_len, s, n);
  out_len += n;
}

static void puts_(const char* s) { put(s, strlen(s)); }

static void blanks(int n) {
  static const char spaces[] = "                                        ";
  put(spaces, (size_t)n);
}

/* x with four decimals, the exact value rounded, a half to the even digit;
 * zero of either sign as 0.0000, a negative value that rounds to zero keeps
 * its sign. Integer arithmetic on the double's bits. */
static void put_fixed4(double x) {
  if (x == 0.0) {
    puts_("0.0000");
    return;
  }
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  const int negative = (int)(bits >> 63);
  const int biased = (int)((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((UINT64_C(1) << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= UINT64_C(1) << 52;
    e = biased - 1075;
  }
  if (e > 60) { /* beyond 128 bits: no length or sum of squares is that large */
    char buf[400];
    put(buf, (size_t)snprintf(buf, sizeof buf, "%.4f", x));
    return;
  }
  const unsigned __int128 scaled = (unsigned __int128)m * 10000u;
  unsigned __int128 q = 0;
  if (e >= 0) {
    q = scaled << e;
  } else if (-e < 68) {
    const int shift = -e;
    q = scaled >> shift;
    const unsigned __int128 rest = scaled - (q << shift);
    const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  char buf[48];
  char* p = buf + sizeof buf;
  unsigned __int128 whole = q / 10000u;
  unsigned frac = (unsigned)(q % 10000u);
  for (int i = 0; i < 4; ++i, frac /= 10) *--p = (char)('0' + frac % 10);
  *--p = '.';
  do *--p = (char)('0' + (int)(whole % 10));
  while ((whole /= 10) != 0);
  if (negative) *--p = '-';
  put(p, (size_t)(buf + sizeof buf - p));
}

/* At most 15 significant digits, trailing zeros dropped: plain notation for
 * 1E-05 <= |x| < 1E+15, otherwise 1.234E-06. */
static void put_text15(double x) {
  if (x == 0.0) {
    puts_("0");
    return;
  }
  char sci[64];
  snprintf(sci, sizeof sci, "%.14e", x);
  const char* s = sci;
  char out[64];
  char* p = out;
  if (*s == '-') *p++ = *s++;
  char digits[32];
  int n = 0;
  for (; *s && *s != 'e'; ++s) {
    if (*s >= '0' && *s <= '9') digits[n++] = *s;
  }
  const int exp10 = *s == 'e' ? atoi(s + 1) : 0;
  while (n > 1 && digits[n - 1] == '0') --n;
  if (exp10 >= -5 && exp10 < 15) {
    if (exp10 < 0) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < -exp10 - 1; ++i) *p++ = '0';
      memcpy(p, digits, (size_t)n);
      p += n;
    } else if (n <= exp10 + 1) {
      memcpy(p, digits, (size_t)n);
      p += n;
      for (int i = n; i < exp10 + 1; ++i) *p++ = '0';
    } else {
      memcpy(p, digits, (size_t)(exp10 + 1));
      p += exp10 + 1;
      *p++ = '.';
      memcpy(p, digits + exp10 + 1, (size_t)(n - exp10 - 1));
      p += n - exp10 - 1;
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      memcpy(p, digits + 1, (size_t)(n - 1));
      p += n - 1;
    }
    p += sprintf(p, "E%c%02d", exp10 < 0 ? '-' : '+', abs(exp10));
  }
  put(out, (size_t)(p - out));
}

static void put_int(int v) {
  char buf[16];
  put(buf, (size_t)snprintf(buf, sizeof buf, "%d", v));
}

#define CRLF "\r\n"

/* ---- reading and sorting --------------------------------------------- */

static void read_pairs(const char* path, double** t, double** y, int* n) {
  FILE* f = fopen(path, "rb");
  if (!f) fail("no se puede abrir el archivo");
  size_t cap = 1 << 16, len = 0;
  char* text = malloc(cap + 1);
  size_t got;
  while ((got = fread(text + len, 1, cap - len, f)) > 0) {
    len += got;
    if (len == cap) text = realloc(text, (cap *= 2) + 1);
  }
  fclose(f);
  text[len] = '\0';
  int count = 0, room = 1024;
  double* values = malloc((size_t)room * sizeof *values);
  char* p = text;
  for (;;) {
    while (*p == ',' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '\0') break;
    char* end;
    const double v = strtod(p, &end);
    if (end == p) fail("campo que no es un número");
    p = end;
    if (count == room) values = realloc(values, (size_t)(room *= 2) * sizeof *values);
    values[count++] = v;
  }
  free(text);
  if (count % 2 != 0 || count / 2 < 3) fail("se esperan al menos 3 líneas edad,talla");
  *n = count / 2;
  *t = malloc((size_t)*n * sizeof **t);
  *y = malloc((size_t)*n * sizeof **y);
  for (int i = 0; i < *n; ++i) {
    (*t)[i] = values[2 * i];
    (*y)[i] = values[2 * i + 1];
  }
  free(values);
}

static const double* sort_keys;

static int by_key_then_row(const void* a, const void* b) {
  const int i = *(const int*)a, j = *(const int*)b;
  if (sort_keys[i] < sort_keys[j]) return -1;
  if (sort_keys[j] < sort_keys[i]) return 1;
  return (i > j) - (i < j);
}

/* The order the exchange loop
 *   for j = 0 .. n-1: for i = j+1 .. n-1: if key[i] < key[j]: exchange i, j
 * leaves the rows in, without its n^2 comparisons. Take the rows whose key is
 * at most v, in their first order: every pass acts on them as it would on
 * them alone, and the rows of key v move only when one of them is first,
 * then taking the place of the first smaller row. So, reading those rows from
 * the left, the rows of key v form a queue: each is pushed, and each smaller
 * row after the first of them moves the queue's front to its back. */
static int* exchange_order(const double* key, int n) {
  int* order = malloc((size_t)n * sizeof *order);
  int* by_key = malloc((size_t)n * sizeof *by_key);
  for (int i = 0; i < n; ++i) by_key[i] = i;
  sort_keys = key;
  qsort(by_key, (size_t)n, sizeof *by_key, by_key_then_row);
  int* rank = malloc((size_t)n * sizeof *rank);
  int* start = malloc(((size_t)n + 1) * sizeof *start);
  int ranks = 0;
  for (int k = 0; k < n; ++k) {
    if (k == 0 || key[by_key[k - 1]] < key[by_key[k]]) start[ranks++] = k;
    rank[by_key[k]] = ranks - 1;
  }
  start[ranks] = n;
  /* smaller_before[p]: rows before p with a smaller key (a Fenwick tree over
   * the ranks). */
  int* tree = calloc((size_t)ranks + 1, sizeof *tree);
  int* smaller_before = malloc((size_t)n * sizeof *smaller_before);
  for (int p = 0; p < n; ++p) {
    int s = 0;
    for (int k = rank[p]; k > 0; k -= k & -k) s += tree[k];
    smaller_before[p] = s;
    for (int k = rank[p] + 1; k <= ranks; k += k & -k) ++tree[k];
  }
  int* held = malloc((size_t)n * sizeof *held);
  for (int r = 0; r < ranks; ++r) {
    const int g = start[r], m = start[r + 1] - g;
    int* queue = order + g;
    for (int i = 0; i < m; ++i) {
      const int row = by_key[g + i];
      const int next = i + 1 < m ? smaller_before[by_key[g + i + 1]] : g;
      queue[i] = row;
      const int turns = (next - smaller_before[row]) % (i + 1);
      if (turns > 0) { /* the front `turns` rows go to the back */
        memcpy(held, queue, (size_t)turns * sizeof *held);
        memmove(queue, queue + turns, (size_t)(i + 1 - turns) * sizeof *queue);
        memcpy(queue + i + 1 - turns, held, (size_t)turns * sizeof *held);
      }
    }
  }
  free(held);
  free(smaller_before);
  free(tree);
  free(start);
  free(rank);
  free(by_key);
  return order;
}

/* ---- the fit ----------------------------------------------------------- */

static double model(double t, const double* b) { return ok(b[0] * (1.0 - ok(exp(ok(ok(t - b[2]) * (-b[1])))))); }

static int same_bits(const double* a, const double* b, int n) { return memcmp(a, b, (size_t)n * sizeof *a) == 0; }

/* model(t, b) for a fixed b, remembered for the previous age: the rows are
 * sorted by age, so a run of equal ages costs one exp. */
struct by_age {
  const double* b;
  int valid;
  double t, value;
};

static double model_by_age(struct by_age* m, double t) {
  if (!(m->valid && same_bits(&t, &m->t, 1))) {
    m->value = model(t, m->b);
    m->t = t;
    m->valid = 1;
  }
  return m->value;
}

static double sum_of_squares(const double* t, const double* y, int n, const double* b) {
  struct by_age fitted = {b, 0, 0.0, 0.0};
  double s = 0.0;
  for (int i = 0; i < n; ++i) {
    const double r = ok(y[i] - model_by_age(&fitted, t[i]));
    s = s + ok(r * r) * 1.0;
  }
  return ok(s);
}

typedef double Matrix[NP + 2][NP + 3]; /* 1-based */

/* Normal equations from the central difference quotients: each parameter in
 * turn is scaled by 1.02, then by 0.98 / 1.02, then back by / 0.98, which
 * need not restore it bit for bit; b stays as that leaves it, row after row. */
static void normal_equations(const double* t, const double* y, int n, double* b, Matrix a) {
  double sums[NP + 1][NP + 2] = {{0}};
  double d[NP + 2];
  /* The quotients, the model value and the b they leave are a function of
   * the bits of t and b alone: a row whose age and b are the previous
   * computed row's replays it (b stops drifting within a few rows). */
  int valid = 0;
  double last_t = 0.0, before[NP], after[NP], last_d[NP + 1], last_model = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!(valid && same_bits(&t[i], &last_t, 1) && same_bits(b, before, NP))) {
      memcpy(before, b, sizeof before);
      for (int j = 0; j < NP; ++j) {
        b[j] = ok(b[j] * 1.02);
        const double plus = model(t[i], b);
        b[j] = ok(0.98 * b[j]) / 1.02;
        const double minus = model(t[i], b);
        b[j] = b[j] / 0.98;
        last_d[j + 1] = quot(ok(plus - minus), ok(b[j] * 0.04));
      }
      last_model = model(t[i], b);
      last_t = t[i];
      memcpy(after, b, sizeof after);
      valid = 1;
    }
    memcpy(b, after, sizeof after);
    for (int j = 1; j <= NP; ++j) d[j] = last_d[j];
    d[NP + 1] = ok(y[i] - last_model);
    for (int j = 1; j <= NP; ++j) {
      for (int k = j; k <= NP; ++k) sums[j][k] = sums[j][k] + ok(d[j] * d[k]) * 1.0;
    }
    for (int j = 1; j <= NP; ++j) sums[j][NP + 1] = sums[j][NP + 1] + ok(d[j] * d[NP + 1]) * 1.0;
  }
  for (int j = 1; j <= NP; ++j) {
    for (int k = j; k <= NP + 1; ++k) a[j][k] = ok(sums[j][k]);
    for (int k = 1; k < j; ++k) a[j][k] = a[k][j];
  }
}

/* Scales to unit diagonal, damps the diagonal by (1 + lambda) and eliminates
 * in place: afterwards M(k, 1) is the step and M(k, j + 1) the inverse. */
static void solve(Matrix m, double lambda) {
  double s[NP + 2] = {0}, d[NP + 2] = {0};
  for (int k = 1; k <= NP; ++k) {
    s[k] = root(m[k][k]);
    if (s[k] <= 0.0) s[k] = 1.0;
    m[k][k] = ok(ok(s[k] * s[k]) * (1.0 + lambda));
    s[k] = quot(1.0, s[k]);
  }
  s[NP + 1] = 1.0;
  for (int j = 1; j <= NP + 1; ++j) {
    for (int k = 1; k <= NP; ++k) m[k][j] = ok(s[j] * ok(s[k] * m[k][j]));
  }
  d[NP + 1] = -1.0;
  m[1][NP + 2] = 1.0;
  for (int pass = 1; pass <= NP; ++pass) {
    for (int k = 1; k <= NP; ++k) d[k] = m[k][1];
    for (int j = 1; j <= NP + 1; ++j) {
      for (int k = 1; k <= NP; ++k) m[k][j] = ok(m[k + 1][j + 1] - quot(ok(m[1][j + 1] * d[k + 1]), d[1]));
    }
  }
  for (int k = 1; k <= NP; ++k) {
    m[k][1] = ok(s[k] * m[k][1]);
    for (int j = 2; j <= NP + 1; ++j) m[k][j] = ok(s[j - 1] * ok(s[k] * m[k][j]));
  }
}

static double sign(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

static void put_parameters(const double* b) {
  put_fixed4(b[0]);
  blanks(10);
  put_fixed4(b[1]);
  blanks(10);
  put_fixed4(b[2]);
  puts_(CRLF);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vb_fit_floor FILE (age,length lines, at least 3)\n");
    return 2;
  }
  double *t0, *y0;
  int n;
  read_pairs(argv[1], &t0, &y0, &n);
  int* order = exchange_order(t0, n);
  double *t = malloc((size_t)n * sizeof *t), *y = malloc((size_t)n * sizeof *y);
  for (int i = 0; i < n; ++i) {
    t[i] = t0[order[i]];
    y[i] = y0[order[i]];
  }
  free(order);
  free(t0);
  free(y0);

  const double degrees = (double)n - NP;
  double b[NP] = {500, 1, 0.1}, saved[NP] = {0};
  double ssq = sum_of_squares(t, y, n, b);
  puts_("Suma de Cuadrados Inicial =");
  blanks(11);
  put_fixed4(ssq);
  puts_(CRLF);

  int iteration = 0;
  double lambda = 0.1, nu = 4.0;
  Matrix a = {{0}}, m = {{0}};
  for (;;) {
    const double ssq_prev = ssq;
    iteration = iteration + 1;
    int end = 0, interrupt = 1;
    if (iteration < 100 + 1) {
      int attempt = 1;
      normal_equations(t, y, n, b, a);
      for (;;) {
        memcpy(m, a, sizeof m);
        if (iteration == 0) { /* after an interruption: inverse and SSQ at the last b */
          solve(m, lambda);
          ssq = sum_of_squares(t, y, n, b);
          end = 1;
          break;
        }
        solve(m, lambda);
        puts_("ITERACION");
        blanks(6);
        put_int(iteration);
        puts_(CRLF "Parámetros ...." CRLF);
        double flag = 1.0, c = 0.0;
        for (int i = 0; i < NP; ++i) {
          const double delta = m[i + 1][1];
          c = c + fabs(quot(delta, root(m[i + 1][i + 2])));
          saved[i] = b[i];
          b[i] = ok(b[i] + delta);
          if ((1E20 - b[i]) * sign(b[i] - -1E20) < 0.0) flag = -1.0;
          put_parameters(b);
        }
        puts_(CRLF);
        ssq = sum_of_squares(t, y, n, b);
        puts_(CRLF "Suma de Cuadrados Actual = ");
        blanks(5);
        put_fixed4(ssq);
        blanks(8);
        puts_(" LAMBDA = ");
        blanks(5);
        put_fixed4(lambda);
        puts_(CRLF);
        if (nu == 0.0) { /* the pass with lambda = 0: its step stays */
          end = 1;
          break;
        }
        int accept = 0;
        if (!(flag * lambda < 0.0)) accept = ok(ssq * lambda) <= ok(ok(1.0001 * ssq_prev) * lambda);
        if (!accept) {
          nu = 4.0;
          lambda = ok(nu * lambda);
          memcpy(b, saved, sizeof b);
          if (++attempt > 100) break;
          continue;
        }
        if (ssq == 0.0 && degrees > 0.0) {
          c = 0.0;
        } else {
          c = quot(c, root(quot(ssq, degrees)));
        }
        nu = 2.0 * nu;
        lambda = lambda / nu;
        if (!(lambda > 0.0002) && !(c > NP * (NP * 0.001))) {
          lambda = 0.0;
          nu = 0.0;
        }
        interrupt = 0;
        break;
      }
    }
    if (end) break;
    if (interrupt) {
      puts_("Se interrumpe despues de 100 Iteraciones" CRLF);
      iteration = -1;
      lambda = 0.0;
      nu = 0.0;
    }
  }

  /* Statistics: C(i, j) = M(i, j + 1). */
  double se[NP], v[NP][NP], r[NP][NP];
  const double s2 = quot(ssq, degrees);
  for (int i = 1; i <= NP; ++i) se[i - 1] = root(ok(m[i][i + 1] * s2));
  for (int i = 1; i <= NP; ++i) {
    for (int j = 1; j <= i; ++j) v[i - 1][j - 1] = ok(m[i][j + 1] * s2);
  }
  for (int i = 1; i <= NP; ++i) {
    for (int j = 1; j <= i; ++j) r[i - 1][j - 1] = quot(m[i][j + 1], root(ok(m[j][j + 1] * m[i][i + 1])));
  }

  /* The residual table. */
  puts_(CRLF CRLF CRLF "Tabla de Residuos " CRLF);
  puts_(CRLF "Y(Experimental)");
  blanks(20);
  puts_("Y(Ajustada)");
  blanks(20);
  puts_("Diferencia" CRLF);
  double q = 0.0;
  struct by_age fitted = {b, 0, 0.0, 0.0};
  for (int i = 0; i < n; ++i) {
    const double f = model_by_age(&fitted, t[i]);
    puts_(CRLF);
    put_fixed4(y[i]);
    blanks(25);
    put_fixed4(f);
    blanks(25);
    put_fixed4(ok(y[i] - f));
    puts_(CRLF);
  }
  for (int i = 0; i < n; ++i) {
    const double f = model_by_age(&fitted, t[i]);
    q = q + ok(f * f);
  }
  q = ok(q);
  const double r2 = ok(1.0 - quot(ssq, ok(ssq + q)));

  /* The grids and both R-squared. */
  static const char* const names[NP] = {"L_inf", "k", "t0"};
  puts_("Estimación de Parámetros\n\tParámetros\tError Estandar\n");
  for (int i = 0; i < NP; ++i) {
    puts_(names[i]);
    puts_("\t");
    put_fixed4(b[i]);
    puts_("\t");
    put_fixed4(se[i]);
    puts_("\n");
  }
  const char* const titles[2] = {"Matriz de Varianza-Covarianza\n", "Matriz de Correlaciones\n"};
  for (int g = 0; g < 2; ++g) {
    puts_(titles[g]);
    for (int i = 0; i < NP; ++i) {
      for (int j = 0; j <= i; ++j) {
        if (j) puts_("\t");
        put_fixed4(g == 0 ? v[i][j] : r[i][j]);
      }
      puts_("\n");
    }
  }
  puts_("R-Cuadrada: ");
  put_text15(r2);
  puts_("\nR-Cuadrada centrada: ");
  double count = 0.0, sum = 0.0, total = 0.0;
  for (int i = 0; i < n; ++i) {
    count += 1.0;
    sum += 1.0 * y[i];
  }
  const double mean = sum / count;
  for (int i = 0; i < n; ++i) total += 1.0 * ((y[i] - mean) * (y[i] - mean));
  const double r2c = 1.0 - ssq / total;
  if (total > 0.0 && isfinite(total) && isfinite(r2c)) {
    put_text15(r2c);
  } else {
    puts_("no definida (todas las tallas son iguales)");
  }
  puts_("\n");
  fwrite(out_buf, 1, out_len, stdout);
  free(out_buf);
  free(t);
  free(y);
  return 0;
}
