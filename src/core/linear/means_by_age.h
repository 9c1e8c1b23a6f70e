// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/state.h"

// The four linear methods on the mean length of each distinct age ("Usar
// medias por edad"), and the data checks the method windows show before their
// results.
namespace nalvi {

// One row per distinct age, in age order, with the mean length of that age:
// weighted by the frequency when the file has a frequency column (ages whose
// frequencies add up to 0 have no fish and are left out), plain otherwise.
// The result has no frequency column.
Workspace means_by_age(const Workspace& s);

// Runs `method` (metodo_fordw, metodo_gul, metodo_gulh or metodo_bevh, with
// s.linf_vb as Beverton-Holt's L_inf) on means_by_age(s) and writes its
// results (pairs, line, k_vb, linf_vb, n_pares) into s; the loaded rows stay.
// Pairs are successive distinct ages. Ford-Walford and Gulland need one common
// age step Δt and give K = −ln b / Δt and K = −ln(1 + b) / Δt; Gulland-Holt
// already divides each increment by its own step; Beverton-Holt uses the ages
// themselves. Throws Failure, leaving s's results as they were.
void metodo_con_medias(Workspace& s, void (*method)(Workspace&));

// What the analysis's data check says about the methods that pair successive
// rows: repeated ages and age steps other than 1 (codes "edades_repetidas",
// "saltos_edad"), with the analysis's texts.
std::vector<analysis::DataCheck> linear_checks(const Workspace& s);

}  // namespace nalvi
