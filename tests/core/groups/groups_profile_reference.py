#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Profile intervals of one group's parameters in the general model, computed
once outside the program for groups_k_test.cpp (this script does not run in
CI): for each value of the parameter the other two are fitted by
scipy.optimize.least_squares ("lm", tolerances 1e-15), and scipy.optimize.brentq
finds where (S_theta - S) / s2 = t^2. Pooled: s2 = S_general / (N - 6) on
N - 6 df (grp_linf_a with grp_linf_b); own: s2 = S_a / (N_a - 3) on N_a - 3 df."""
import numpy as np
from scipy import optimize, stats


def load(path):
    rows = np.loadtxt(path, delimiter=",", ndmin=2)
    return rows[:, 0], rows[:, 1]


def curve(t, p):
    return p[0] * (1.0 - np.exp(-p[1] * (t - p[2])))


def fit(t, l, p0, fixed=None):
    free = [j for j in range(3) if j != fixed]

    def res(q):
        p = np.array(p0, dtype=float)
        p[free] = q
        return l - curve(t, p)
    r = optimize.least_squares(res, np.array(p0, dtype=float)[free], xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm")
    p = np.array(p0, dtype=float)
    p[free] = r.x
    return p, np.sum(r.fun ** 2)


a = load("tests/data/grp_linf_a.csv")
b = load("tests/data/grp_linf_b.csv")
pa, sa = fit(*a, [60, 0.3, -0.5])
pb, sb = fit(*b, [45, 0.3, -0.5])
n = len(a[0]) + len(b[0])
for label, s2, df in (("pooled", (sa + sb) / (n - 6), n - 6), ("own", sa / (len(a[0]) - 3), len(a[0]) - 3)):
    q = stats.t.ppf(0.975, df)
    for j in range(3):
        def g(v):
            p0 = pa.copy()
            p0[j] = v
            _, s = fit(*a, p0, fixed=j)
            return (s - sa) / s2 - q * q
        width = 0.2 * abs(pa[j]) + 1.0
        lo = optimize.brentq(g, pa[j] - width, pa[j], xtol=1e-14)
        hi = optimize.brentq(g, pa[j], pa[j] + width, xtol=1e-14)
        print(f"{label} {j}: {lo:.10g} {hi:.10g}")
