#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the group comparison with the Gompertz and logistic
curves, computed once outside the program; the digits printed are copied into
groups_models_test.cpp (this script does not run in CI).
Usage: groups_models_reference.py gompertz|logistico

The groups: the Atlantic croaker of tests/data/real/croaker2_hoja.csv split by
its Sexo column (H, M; two groups), and those two with the perch of
tests/data/real/europerch_tj.csv (three groups). One variance for all groups.

Every model is one joint least-squares problem with parameters by group
(scipy.optimize.least_squares, method "lm", xtol = ftol = gtol = 1e-15), the
lowest of a grid of 48 starts (every group at the same curve) and of the
optima of every model fitted before it (each as it is, and with every group
at one group's curve). chi2 = N ln(S_w / S_general), F from the sums of
squares, AICc = -2 loglik + 2p + 2p(p+1)/(N-p-1) with p the curve parameters
plus the variance, p values from scipy.stats."""
import os
import sys

import numpy as np
from scipy import optimize, stats

NP = 3
HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.path.join(HERE, "..", "..", "data", "real")


def gompertz(t, p):
    return p[0] * np.exp(-np.exp(-p[1] * (t - p[2])))


def logistic(t, p):
    return p[0] / (1.0 + np.exp(-p[1] * (t - p[2])))


def croaker():
    out = {"H": ([], []), "M": ([], [])}
    with open(os.path.join(REAL, "croaker2_hoja.csv"), encoding="utf-8-sig") as f:
        next(f)
        for line in f:
            fields = line.strip().split(";")
            out[fields[2]][0].append(float(fields[3].replace(",", ".")))
            out[fields[2]][1].append(float(fields[4].replace(",", ".")))
    return [(np.array(out[s][0]), np.array(out[s][1])) for s in ("H", "M")]


def perch():
    rows = np.loadtxt(os.path.join(REAL, "europerch_tj.csv"), delimiter=",", ndmin=2)
    return rows[:, 0], rows[:, 1]


def layout(k, shared):
    at = [[0] * NP for _ in range(k)]
    size = 0
    for j in range(NP):
        if shared & (1 << j):
            for g in range(k):
                at[g][j] = size
            size += 1
        else:
            for g in range(k):
                at[g][j] = size
                size += 1
    return at, size


def fit(curve, groups, shared, starts):
    k = len(groups)
    at, size = layout(k, shared)

    def res(x):
        return np.concatenate([groups[g][1] - curve(groups[g][0], x[at[g]]) for g in range(k)])

    best = None
    for s in starts:
        x0 = np.zeros(size)
        cnt = np.zeros(size)
        for g in range(k):
            for j in range(NP):
                x0[at[g][j]] += s[g][j]
                cnt[at[g][j]] += 1
        x0 /= cnt
        with np.errstate(all="ignore"):
            if not np.all(np.isfinite(res(x0))):
                continue
            r = optimize.least_squares(res, x0, xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm", max_nfev=100000)
        ssq = np.sum(r.fun**2)
        if np.isfinite(ssq) and all(r.x[at[g][1]] > 0 for g in range(k)) and (best is None or ssq < best[0]):
            best = (ssq, r.x)
    return best[1], best[0], size


def compare(curve, groups):
    k = len(groups)
    n = sum(len(g[0]) for g in groups)
    base = [[(lm, gg, ti)] * k for lm in (30, 45, 60, 80) for gg in (0.2, 0.5, 1.0, 2.0) for ti in (0.0, 1.0, 2.0)]
    results = {}
    for shared in sorted(range(1 << NP), key=lambda m: bin(m).count("1")):
        st = list(base)
        for other, (x, _, _) in results.items():
            at, _ = layout(k, other)
            st.append([x[at[g]] for g in range(k)])
            st.extend([[x[at[h]]] * k for h in range(k)])
        x, ssq, size = fit(curve, groups, shared, st)
        loglik = -0.5 * n * (np.log(2 * np.pi) + np.log(ssq / n) + 1)
        npar = size + 1
        aicc = -2 * loglik + 2 * npar + 2 * npar * (npar + 1) / (n - npar - 1)
        results[shared] = (x, ssq, (size, loglik, aicc))
    gen = results[0]
    print(f"k = {k}, N = {n}")
    for shared in range(1 << NP):
        x, ssq, (size, loglik, aicc) = results[shared]
        line = f"  shared {shared}: S = {ssq:.17g} aicc = {aicc:.17g}"
        if shared:
            df = gen[2][0] - size
            chi2 = n * np.log(ssq / gen[1])
            f = ((ssq - gen[1]) / df) / (gen[1] / (n - gen[2][0]))
            line += (f" df = {df} chi2 = {chi2:.17g} p = {stats.chi2.sf(chi2, df):.17g}"
                     f" F = {f:.17g} pF = {stats.f.sf(f, df, n - gen[2][0]):.17g}")
        print(line)
        print("    x", " ".join(f"{v:.17g}" for v in x))


def main():
    curve = {"gompertz": gompertz, "logistico": logistic}[sys.argv[1]]
    two = croaker()
    compare(curve, two)
    compare(curve, two + [perch()])


main()
