// SPDX-License-Identifier: GPL-3.0-or-later
/* The reference for bench/whole_process.py: the von Bertalanffy curve
 * L(t) = L_inf (1 - exp(-K (t - t0))) fitted by GSL's Levenberg-Marquardt
 * (nonlinear least squares, trust region, analytic Jacobian) to the age,length
 * pairs of a two-column data file, from 500, 1, 0.1. Prints one line:
 * L_inf K t0 SSQ iterations. Built for the comparison only; Nalvi never links it.
 *
 * Usage: vb_fit_gsl FILE
 */
#include <gsl/gsl_blas.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

struct data {
  size_t n;
  double *t;
  double *y;
};

static int residuals(const gsl_vector *b, void *p, gsl_vector *f) {
  const struct data *d = p;
  const double linf = gsl_vector_get(b, 0), k = gsl_vector_get(b, 1), t0 = gsl_vector_get(b, 2);
  for (size_t i = 0; i < d->n; ++i) {
    gsl_vector_set(f, i, linf * (1 - exp(-k * (d->t[i] - t0))) - d->y[i]);
  }
  return GSL_SUCCESS;
}

static int jacobian(const gsl_vector *b, void *p, gsl_matrix *J) {
  const struct data *d = p;
  const double linf = gsl_vector_get(b, 0), k = gsl_vector_get(b, 1), t0 = gsl_vector_get(b, 2);
  for (size_t i = 0; i < d->n; ++i) {
    const double e = exp(-k * (d->t[i] - t0));
    gsl_matrix_set(J, i, 0, 1 - e);
    gsl_matrix_set(J, i, 1, linf * (d->t[i] - t0) * e);
    gsl_matrix_set(J, i, 2, -linf * k * e);
  }
  return GSL_SUCCESS;
}

/* Numbers separated by commas, blanks or line breaks, taken in pairs. */
static int read_pairs(const char *path, struct data *d) {
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  size_t cap = 1024, count = 0;
  double *values = malloc(cap * sizeof *values);
  for (;;) {
    double v;
    int c;
    while ((c = fgetc(file)) == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    }
    if (c == EOF) break;
    ungetc(c, file);
    if (fscanf(file, "%lf", &v) != 1) break;
    if (count == cap) values = realloc(values, (cap *= 2) * sizeof *values);
    values[count++] = v;
  }
  fclose(file);
  d->n = count / 2;
  d->t = malloc(d->n * sizeof *d->t);
  d->y = malloc(d->n * sizeof *d->y);
  for (size_t i = 0; i < d->n; ++i) {
    d->t[i] = values[2 * i];
    d->y[i] = values[2 * i + 1];
  }
  free(values);
  return d->n >= 3;
}

int main(int argc, char **argv) {
  struct data d;
  if (argc != 2 || !read_pairs(argv[1], &d)) {
    fprintf(stderr, "usage: vb_fit_gsl FILE (two columns, at least 3 rows)\n");
    return 1;
  }
  gsl_multifit_nlinear_fdf fdf = {residuals, jacobian, NULL, d.n, 3, &d, 0, 0, 0};
  gsl_multifit_nlinear_parameters params = gsl_multifit_nlinear_default_parameters();
  gsl_multifit_nlinear_workspace *w = gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &params, d.n, 3);
  double start[3] = {500, 1, 0.1};
  gsl_vector_view b0 = gsl_vector_view_array(start, 3);
  gsl_multifit_nlinear_init(&b0.vector, &fdf, w);
  int info = 0;
  const int status = gsl_multifit_nlinear_driver(200, 1e-10, 1e-10, 1e-10, NULL, NULL, &info, w);
  double ssq = 0;
  gsl_blas_ddot(gsl_multifit_nlinear_residual(w), gsl_multifit_nlinear_residual(w), &ssq);
  const gsl_vector *b = gsl_multifit_nlinear_position(w);
  printf("%.10g %.10g %.10g %.10g %zu%s\n", gsl_vector_get(b, 0), gsl_vector_get(b, 1), gsl_vector_get(b, 2), ssq,
         gsl_multifit_nlinear_niter(w), status == GSL_SUCCESS ? "" : " (sin convergencia)");
  gsl_multifit_nlinear_free(w);
  free(d.t);
  free(d.y);
  return 0;
}
