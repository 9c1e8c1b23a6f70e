// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/data/state.h"

// The least-squares line fit and the four linear methods. Each reads and
// writes the state exactly in the documented order, so a failing step leaves
// earlier fields written and later ones untouched.
namespace nalvi {

void ajuste_lineal(Workspace& s);
void ordenar_por_x(Workspace& s);
void ordenar_por_y(Workspace& s);

void metodo_fordw(Workspace& s);
void metodo_gul(Workspace& s);
void metodo_gulh(Workspace& s);
// Uses s.linf_vb as its input L_inf.
void metodo_bevh(Workspace& s);
// t0 = (a_reg − ln linf_vb) / k_vb after metodo_bevh; the state has no field
// for it, so each caller computes it (logarithm first, then the division).
double t0_bevh(const Workspace& s);

}  // namespace nalvi
