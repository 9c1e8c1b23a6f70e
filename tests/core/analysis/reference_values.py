# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values for fit_analysis_test.cpp, computed independently of the
program (scipy's least_squares with tight tolerances, numerical profiling
with brentq). Run by hand: python3 reference_values.py. Not part of the build.
"""
import os
import numpy as np
from scipy.optimize import least_squares, brentq
from scipy.stats import t as student

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data")


def load(name, weighted):
    rows = np.loadtxt(os.path.join(DATA, name), delimiter=",", ndmin=2)
    w = np.floor(rows[:, 2]) if weighted else np.ones(len(rows))
    return rows[:, 0], rows[:, 1], w


def vb(b, t):
    return b[0] * (1 - np.exp(-b[1] * (t - b[2])))


def jac(b, t):
    e = np.exp(-b[1] * (t - b[2]))
    return np.column_stack([1 - e, b[0] * (t - b[2]) * e, -b[0] * b[1] * e])


def fit(t, l, w, start, fixed=None):
    sw = np.sqrt(w)
    free = [j for j in range(3) if j != fixed]

    def full(x):
        b = np.array(start, dtype=float)
        b[free] = x
        return b

    res = least_squares(lambda x: sw * (l - vb(full(x), t)),
                        np.array(start, dtype=float)[free],
                        jac=lambda x: -sw[:, None] * jac(full(x), t)[:, free],
                        method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=100000)
    b = full(res.x)
    if fixed is None:
        b = polish(t, l, w, b)
    return b, float(np.sum(w * (l - vb(b, t)) ** 2))


def polish(t, l, w, b):
    """Gauss-Newton steps in extended precision: least_squares stops where
    double-precision S no longer changes, a little short of the gradient's zero."""
    tt, ll, ww = (np.asarray(x, dtype=np.longdouble) for x in (t, l, w))
    b = np.asarray(b, dtype=np.longdouble)
    for _ in range(5):
        e = np.exp(-b[1] * (tt - b[2]))
        r = ll - b[0] * (1 - e)
        J = np.column_stack([1 - e, b[0] * (tt - b[2]) * e, -b[0] * b[1] * e])
        A = (J * ww[:, None]).T @ J
        g = (J * ww[:, None]).T @ r
        b = b + np.linalg.solve(A.astype(float), g.astype(float)).astype(np.longdouble)
    return b.astype(float)


def analyse(name, weighted, start, level=0.95):
    t, l, w = load(name, weighted)
    b, s = fit(t, l, w, start)
    n = w.sum()
    s2 = s / (n - 3)
    J = jac(b, t)
    cov = s2 * np.linalg.inv(J.T @ (w[:, None] * J))
    se = np.sqrt(np.diag(cov))
    q = student.ppf(1 - (1 - level) / 2, n - 3)
    print(f"{name} {'ponderado' if weighted else 'no ponderado'}: N = {n:.0f}")
    print("  b   =", ", ".join(f"{v:.15g}" for v in b), f" S = {s:.15g}")
    print("  se  =", ", ".join(f"{v:.15g}" for v in se), f" t = {q:.15g}")
    fitted = vb(b, t)
    mean = np.sum(w * l) / n
    print(f"  r2c = {1 - s / np.sum(w * (l - mean) ** 2):.15g}, r2u = {1 - s / (s + np.sum(w * fitted ** 2)):.15g}")
    aic = n * np.log(2 * np.pi) + n * np.log(s / n) + n + 8
    print(f"  aic = {aic:.15g}, aicc = {aic + 40 / (n - 5):.15g}, phi = {np.log10(b[1]) + 2 * np.log10(b[0]):.15g},"
          f" t95 = {b[2] + np.log(20) / b[1]:.15g}")
    ages = np.unique(t)
    means = [np.sum(w[t == a] * (l[t == a] - fitted[t == a])) / np.sum(w[t == a]) for a in ages]
    signs = [1 if m > 0 else -1 for m in means if m != 0]
    n1, n2 = signs.count(1), signs.count(-1)
    runs = 1 + sum(1 for i in range(1, len(signs)) if signs[i] != signs[i - 1])
    mu = 2 * n1 * n2 / (n1 + n2) + 1
    var = 2 * n1 * n2 * (2 * n1 * n2 - n1 - n2) / ((n1 + n2) ** 2 * (n1 + n2 - 1))
    z = (runs - mu) / np.sqrt(var)
    from scipy.stats import norm
    print(f"  runs: {n1} +, {n2} -, {runs} runs, z = {z:.15g}, p = {2 * norm.cdf(-abs(z)):.15g}")
    for j in range(3):
        print(f"  wald[{j}] = {b[j] - q * se[j]:.15g}, {b[j] + q * se[j]:.15g}")
    for j in range(3):
        ends = []
        for direction in (-1, 1):
            warm = [b.copy()]

            def f(v):
                start_j = warm[0].copy()
                start_j[j] = v
                bj, sj = fit(t, l, w, start_j, fixed=j)
                warm[0] = bj
                return (sj - s) / s2 - q * q

            inside, end = b[j], None
            m = 0.25
            while True:
                reach = min(m, 1000.0)
                v = b[j] + direction * reach * se[j]
                last = reach >= 1000.0
                if j != 2 and v <= 0:
                    v, last = b[j] * 1e-6, True
                if f(v) >= 0:
                    end = brentq(f, min(inside, v), max(inside, v), xtol=1e-14, rtol=1e-13)
                    break
                inside = v
                if last:
                    break
                m *= 2
            ends.append("sin límite" if end is None else f"{end:.10g}")
        print(f"  perfil[{j}] = {ends[0]}, {ends[1]}")


analyse("nl_perca.csv", False, [40, 0.4, -0.2])
analyse("real/croaker2_agg.csv", True, [400, 0.25, -2])
analyse("real/croaker2_agg.csv", False, [450, 0.15, -4])
