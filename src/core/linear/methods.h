#pragma once

#include "core/data/state.h"

// The least-squares line fit and the four linear methods. Each reads and
// writes the state exactly in the documented order, so a failing step leaves
// earlier fields written and later ones untouched.
namespace nalvi {

void ajuste_lineal(Module1& s);
void ordenar_por_x(Module1& s);
void ordenar_por_y(Module1& s);

void metodo_fordw(Module1& s);
void metodo_gul(Module1& s);
void metodo_gulh(Module1& s);
// Uses s.linf_vb as its input L_inf.
void metodo_bevh(Module1& s);
// t0 = (a_reg − ln linf_vb) / k_vb after metodo_bevh; the state has no field
// for it, so each caller computes it (logarithm first, then the division).
double t0_bevh(const Module1& s);

}  // namespace nalvi
