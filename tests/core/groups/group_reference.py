#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the group comparison, computed once outside the program
(SciPy least_squares with tight tolerances from several starts, scipy.stats for
the p-values). The digits printed here are copied into group_comparison_test.cpp;
this script does not run in CI. Usage: group_reference.py FILE_A FILE_B [--pond]"""
import sys

import numpy as np
from scipy import optimize, stats


def load(path):
    rows = np.loadtxt(path, delimiter=",", ndmin=2)
    w = rows[:, 2] if rows.shape[1] == 3 else np.ones(rows.shape[0])
    return rows[:, 0], rows[:, 1], w


def curve(t, p):
    return p[0] * (1.0 - np.exp(-p[1] * (t - p[2])))


# Which entry of the parameter vector each group's (L_inf, K, t0) reads.
MODELS = {
    "general": ([0, 1, 2], [3, 4, 5]),
    "linf": ([0, 1, 2], [0, 3, 4]),
    "k": ([0, 1, 2], [3, 1, 4]),
    "t0": ([0, 1, 2], [3, 4, 2]),
    "todos": ([0, 1, 2], [0, 1, 2]),
}


def fit(model, a, b, starts):
    ia, ib = MODELS[model]
    npar = max(ia + ib) + 1

    def res(p):
        return np.concatenate([np.sqrt(a[2]) * (a[1] - curve(a[0], p[ia])),
                               np.sqrt(b[2]) * (b[1] - curve(b[0], p[ib]))])

    best = None
    for s in starts:
        p0 = np.zeros(npar)
        p0[ia] = s[0]
        p0[ib] = s[1]
        r = optimize.least_squares(res, p0, xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm", max_nfev=100000)
        if best is None or r.cost < best.cost:
            best = r
    rss = 2 * best.cost
    return best.x, rss, best.jac, npar


def main():
    a = load(sys.argv[1])
    b = load(sys.argv[2])
    pond = "--pond" in sys.argv
    if not pond:
        a = (a[0], a[1], np.ones_like(a[2]))
        b = (b[0], b[1], np.ones_like(b[2]))
    n = a[2].sum() + b[2].sum()
    starts = [((mA, 0.3, -0.5), (mB, 0.3, -0.5)) for mA in (40, 60, 80) for mB in (40, 60, 80)]
    starts += [((60, k, t0), (60, k, t0)) for k in (0.1, 0.6) for t0 in (-2, 0.5)]
    x, rss_g, jac, _ = fit("general", a, b, starts)
    print(f"N = {n:g}")
    print(f"general rss = {rss_g:.17g}")
    cov = rss_g / (n - 6) * np.linalg.inv(jac.T @ jac)
    print("  est", " ".join(f"{v:.17g}" for v in x))
    print("  se ", " ".join(f"{v:.17g}" for v in np.sqrt(np.diag(cov))))
    ga, gb = MODELS["general"]
    for m, q in (("linf", 1), ("k", 1), ("t0", 1), ("todos", 3)):
        st = [(x[ga], x[gb])] + starts
        xm, rss, jac, npar = fit(m, a, b, st)
        chi2 = n * np.log(rss / rss_g)
        f = ((rss - rss_g) / q) / (rss_g / (n - 6))
        cov = rss / (n - npar) * np.linalg.inv(jac.T @ jac)
        ia, ib = MODELS[m]
        print(f"{m}: rss = {rss:.17g}  chi2 = {chi2:.17g}  p_chi2 = {stats.chi2.sf(chi2, q):.17g}"
              f"  F = {f:.17g}  p_F = {stats.f.sf(f, q, n - 6):.17g}")
        print("  est", " ".join(f"{v:.17g}" for v in xm))
        print("  se ", " ".join(f"{v:.17g}" for v in np.sqrt(np.diag(cov))))


main()
