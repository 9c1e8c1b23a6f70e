#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the group comparison with the Gompertz and logistic
curves, computed once outside the program; the digits printed are copied into
groups_models_test.cpp (this script does not run in CI).
Usage: groups_models_reference.py gompertz|logistico [--por-grupo]

The groups: the Atlantic croaker of tests/data/real/croaker2_hoja.csv split by
its Sexo column (H, M; two groups), and those two with the perch of
tests/data/real/europerch_tj.csv (three groups). One variance for all groups,
or with --por-grupo one per group.

Every model is one joint least-squares problem with parameters by group
(scipy.optimize.least_squares, method "lm", xtol = ftol = gtol = 1e-15), the
lowest of a grid of 48 starts (every group at the same curve) and of the
optima of every model fitted before it (each as it is, and with every group
at one group's curve). chi2 = N ln(S_w / S_general), F from the sums of
squares, AICc = -2 loglik + 2p + 2p(p+1)/(N-p-1) with p the curve parameters
plus the variance, p values from scipy.stats.

With one variance per group the maximum-likelihood fit minimises
sum N_g ln S_g, as groups_k_reference.py does it: from each start
scipy.optimize.minimize (BFGS) goes down it, then least squares with the
residuals of group g divided by sqrt(S_g / N_g) at the previous fit polishes
the maximum, repeated until the estimates stop changing; the lowest sum wins.
chi2 = 2 (loglik_general - loglik), p the curve parameters plus k variances;
the equal-variance test is the general model's one variance against k.

With three groups, pairwise tests follow (under the variance chosen): for
each parameter and pair of groups a, b, the two groups alone fitted with that
parameter shared (starts: the grid, the general model's two curves, and both
at either's curve), the others kept at the general model; one variance:
chi2 = N ln((S - S_a - S_b + S_ab) / S) with S the general model's; one per
group: chi2 = N_a ln(S_a' / S_a) + N_b ln(S_b' / S_b); Holm's step-down
adjustment within each parameter's three pairs."""
import itertools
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


def fit(curve, groups, shared, starts, per_group=False):
    k = len(groups)
    at, size = layout(k, shared)
    n_g = np.array([len(g[0]) for g in groups], dtype=float)

    def ssq_of(x):
        return np.array([np.sum((groups[g][1] - curve(groups[g][0], x[at[g]])) ** 2) for g in range(k)])

    def res(x, scale=np.ones(k)):
        return np.concatenate([(groups[g][1] - curve(groups[g][0], x[at[g]])) / scale[g] for g in range(k)])

    def likelihood(x):
        return np.sum(n_g * np.log(ssq_of(x)))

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
            if not per_group:
                r = optimize.least_squares(res, x0, xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm",
                                           max_nfev=100000)
                x, obj = r.x, np.sum(r.fun**2)
            else:
                x, obj = polish(likelihood, ssq_of, res, x0, n_g)
        if (np.isfinite(obj) and all(x[at[g][1]] > 0 for g in range(k))
                and (best is None or obj < best[0])):
            best = (obj, x)
    if per_group:
        return best[1], ssq_of(best[1]), size
    return best[1], best[0], size


def polish(likelihood, ssq_of, res, x0, n_g):
    """Down sum N_g ln S_g by BFGS, then reweighted least squares until the
    estimates stop changing; the point reached and its sum."""
    x = x0
    scale = np.ones(len(n_g))
    m = optimize.minimize(likelihood, x0, method="BFGS", options={"gtol": 1e-10, "maxiter": 100000})
    if np.all(np.isfinite(m.x)) and np.isfinite(likelihood(m.x)):
        x = m.x
        scale = np.sqrt(ssq_of(x) / n_g)
    for _ in range(200):
        r = optimize.least_squares(lambda p: res(p, scale), x, xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm",
                                   max_nfev=100000)
        done = np.max(np.abs(r.x - x) / np.maximum(np.abs(x), 1e-8)) < 1e-14
        x = r.x
        scale = np.sqrt(ssq_of(x) / n_g)
        if done or not np.all(np.isfinite(scale)):
            break
    return x, likelihood(x)


def holm(p):
    order = sorted(range(len(p)), key=lambda i: p[i])
    adj = [0.0] * len(p)
    run = 0.0
    for rank, i in enumerate(order):
        run = max(run, min(1.0, (len(p) - rank) * p[i]))
        adj[i] = run
    return adj


def compare(curve, groups, per_group):
    k = len(groups)
    n_g = np.array([len(g[0]) for g in groups], dtype=float)
    n = sum(len(g[0]) for g in groups)
    base = [[(lm, gg, ti)] * k for lm in (30, 45, 60, 80) for gg in (0.2, 0.5, 1.0, 2.0) for ti in (0.0, 1.0, 2.0)]
    results = {}
    for shared in sorted(range(1 << NP), key=lambda m: bin(m).count("1")):
        st = list(base)
        for other, (x, _, _) in results.items():
            at, _ = layout(k, other)
            st.append([x[at[g]] for g in range(k)])
            st.extend([[x[at[h]]] * k for h in range(k)])
        x, ssq, size = fit(curve, groups, shared, st, per_group)
        if per_group:
            loglik = -0.5 * np.sum(n_g * (np.log(2 * np.pi) + np.log(ssq / n_g) + 1))
            npar = size + k
        else:
            loglik = -0.5 * n * (np.log(2 * np.pi) + np.log(ssq / n) + 1)
            npar = size + 1
        aicc = -2 * loglik + 2 * npar + 2 * npar * (npar + 1) / (n - npar - 1)
        results[shared] = (x, ssq, (size, loglik, aicc))
    gen = results[0]
    print(f"k = {k}, N = {n}")
    for shared in range(1 << NP):
        x, ssq, (size, loglik, aicc) = results[shared]
        if per_group:
            line = (f"  shared {shared}: S_g = {' '.join(f'{s:.17g}' for s in ssq)} loglik = {loglik:.17g}"
                    f" aicc = {aicc:.17g}")
            if shared:
                df = gen[2][0] - size
                chi2 = 2 * (gen[2][1] - loglik)
                line += f" df = {df} chi2 = {chi2:.17g} p = {stats.chi2.sf(chi2, df):.17g}"
        else:
            line = f"  shared {shared}: S = {ssq:.17g} aicc = {aicc:.17g}"
            if shared:
                df = gen[2][0] - size
                chi2 = n * np.log(ssq / gen[1])
                f = ((ssq - gen[1]) / df) / (gen[1] / (n - gen[2][0]))
                line += (f" df = {df} chi2 = {chi2:.17g} p = {stats.chi2.sf(chi2, df):.17g}"
                         f" F = {f:.17g} pF = {stats.f.sf(f, df, n - gen[2][0]):.17g}")
        print(line)
        print("    x", " ".join(f"{v:.17g}" for v in x))
    s_g = gen[1] if per_group else np.array([np.sum((g[1] - curve(g[0], gen[0][layout(k, 0)[0][i]])) ** 2)
                                              for i, g in enumerate(groups)])
    if per_group:
        chi2 = n * np.log(s_g.sum() / n) - np.sum(n_g * np.log(s_g / n_g))
        print(f"  equal variances: chi2 = {chi2:.17g} df = {k - 1} p = {stats.chi2.sf(chi2, k - 1):.17g}")
    if k > 2:
        at0, _ = layout(k, 0)
        for j in range(NP):
            ps = []
            for a, b in itertools.combinations(range(k), 2):
                xa, xb = gen[0][at0[a]], gen[0][at0[b]]
                starts = [[p[0]] * 2 for p in base] + [[xa, xb], [xa, xa], [xb, xb]]
                x, ssq, _ = fit(curve, [groups[a], groups[b]], 1 << j, starts, per_group)
                if per_group:
                    chi2 = n_g[a] * np.log(ssq[0] / s_g[a]) + n_g[b] * np.log(ssq[1] / s_g[b])
                else:
                    chi2 = n * np.log((s_g.sum() - s_g[a] - s_g[b] + ssq) / s_g.sum())
                ps.append((a, b, chi2, stats.chi2.sf(chi2, 1), x))
            for (a, b, c, p, x), h in zip(ps, holm([q[3] for q in ps])):
                print(f"  pair {j} {a}-{b}: chi2 = {c:.17g} p = {p:.17g} holm = {h:.17g}")
                print("    x", " ".join(f"{v:.17g}" for v in x))


def main():
    curve = {"gompertz": gompertz, "logistico": logistic}[sys.argv[1]]
    per_group = "--por-grupo" in sys.argv[2:]
    two = croaker()
    compare(curve, two, per_group)
    compare(curve, two + [perch()], per_group)


main()
