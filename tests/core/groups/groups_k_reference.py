#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values of the k-group comparison, computed once outside the
program; the digits printed are copied into groups_k_test.cpp (this script does
not run in CI). Usage: groups_k_reference.py FILE... [--por-grupo]

Every model is one joint least-squares problem with parameters by group
(scipy.optimize.least_squares, method "lm", xtol = ftol = gtol = 1e-15, the
lowest of many starts). With one variance per group the maximum-likelihood fit
minimises sum N_g ln S_g; from each start scipy.optimize.minimize (BFGS) goes
down it, then the maximum is polished by reweighting: least squares with the
residuals of group g divided by sqrt(S_g / N_g) at the previous fit, repeated
until the estimates stop changing. The statistics are written out by hand:
chi2 = 2 (loglik_wide - loglik_narrow), F from the sums of squares, AICc =
-2 loglik + 2p + 2p(p+1)/(N-p-1), p values from scipy.stats."""
import itertools
import sys

import numpy as np
from scipy import optimize, stats

NP = 3
NAMES = ["linf", "k", "t0"]


def load(path):
    rows = np.loadtxt(path, delimiter=",", ndmin=2)
    return rows[:, 0], rows[:, 1]


def curve(t, p):
    return p[0] * (1.0 - np.exp(-p[1] * (t - p[2])))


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


def fit(groups, shared, starts, per_group):
    k = len(groups)
    at, size = layout(k, shared)
    best = None
    for s in starts:
        x0 = np.zeros(size)
        cnt = np.zeros(size)
        for g in range(k):
            for j in range(NP):
                x0[at[g][j]] += s[g][j]
                cnt[at[g][j]] += 1
        x0 /= cnt
        scale = np.ones(k)
        x = x0
        if per_group:
            # Straight down the likelihood first, so that the reweighting starts
            # near the maximum this start leads to (not at the one-variance fit).
            def obj(p):
                return sum(len(groups[g][0]) * np.log(np.sum((groups[g][1] - curve(groups[g][0], p[at[g]])) ** 2))
                           for g in range(k))
            m = optimize.minimize(obj, x0, method="BFGS", options={"gtol": 1e-10, "maxiter": 100000})
            if np.all(np.isfinite(m.x)):
                x = m.x
                ssq = np.array([np.sum((groups[g][1] - curve(groups[g][0], x[at[g]])) ** 2) for g in range(k)])
                scale = np.sqrt(ssq / np.array([len(gr[0]) for gr in groups]))
        for _ in range(200 if per_group else 1):
            def res(p):
                return np.concatenate([(groups[g][1] - curve(groups[g][0], p[at[g]])) / scale[g] for g in range(k)])
            r = optimize.least_squares(res, x, xtol=1e-15, ftol=1e-15, gtol=1e-15, method="lm", max_nfev=100000)
            x_new = r.x
            ssq = np.array([np.sum((groups[g][1] - curve(groups[g][0], x_new[at[g]])) ** 2) for g in range(k)])
            done = np.max(np.abs(x_new - x) / np.maximum(np.abs(x), 1e-8)) < 1e-14
            x = x_new
            scale = np.sqrt(ssq / np.array([len(gr[0]) for gr in groups]))
            if per_group and done:
                break
        ssq = np.array([np.sum((groups[g][1] - curve(groups[g][0], x[at[g]])) ** 2) for g in range(k)])
        n = np.array([len(gr[0]) for gr in groups])
        obj = np.sum(n * np.log(ssq)) if per_group else ssq.sum()
        if best is None or obj < best[0]:
            best = (obj, x, ssq)
    return best[1], best[2], size


def main():
    per_group = "--por-grupo" in sys.argv
    files = [a for a in sys.argv[1:] if not a.startswith("--")]
    groups = [load(f) for f in files]
    k = len(groups)
    n_g = np.array([len(g[0]) for g in groups], dtype=float)
    n = n_g.sum()
    base = []
    for lm in (40, 60, 80):
        for kk in (0.1, 0.3, 0.6):
            base.append((lm, kk, -0.5))
    starts = [[b] * k for b in base]
    results = {}
    for shared in range(1 << NP):
        st = list(starts)
        for other, (x, _, _) in results.items():
            at, _ = layout(k, other)
            st.append([x[at[g]] for g in range(k)])
            # Every group at one group's curve of that model, in turn.
            st.extend([[x[at[h]]] * k for h in range(k)])
        x, ssq, size = fit(groups, shared, st, per_group)
        if per_group:
            loglik = -0.5 * np.sum(n_g * (np.log(2 * np.pi) + np.log(ssq / n_g) + 1))
            npar = size + k
        else:
            loglik = -0.5 * n * (np.log(2 * np.pi) + np.log(ssq.sum() / n) + 1)
            npar = size + 1
        aicc = -2 * loglik + 2 * npar + 2 * npar * (npar + 1) / (n - npar - 1)
        results[shared] = (x, ssq, (size, loglik, npar, aicc))
    best = min(r[2][3] for r in results.values())
    wsum = sum(np.exp(-0.5 * (r[2][3] - best)) for r in results.values())
    gen = results[0]
    for shared in range(1 << NP):
        x, ssq, (size, loglik, npar, aicc) = results[shared]
        df = gen[2][0] - size
        chi2 = 2 * (gen[2][1] - loglik)
        line = (f"shared {shared}: S = {ssq.sum():.17g} S_g = {' '.join(f'{s:.17g}' for s in ssq)} "
                f"loglik = {loglik:.17g} npar = {npar} aicc = {aicc:.17g} "
                f"w = {np.exp(-0.5 * (aicc - best)) / wsum:.17g}")
        if shared:
            line += f" df = {df} chi2 = {chi2:.17g} p = {stats.chi2.sf(chi2, df):.17g}"
            if not per_group:
                f = ((ssq.sum() - gen[1].sum()) / df) / (gen[1].sum() / (n - gen[2][0]))
                line += f" F = {f:.17g} pF = {stats.f.sf(f, df, n - gen[2][0]):.17g}"
        print(line)
        print("   x", " ".join(f"{v:.17g}" for v in x))
    # Equal variances: general model, one variance against one per group.
    s = gen[1]
    chi2 = n * np.log(s.sum() / n) - np.sum(n_g * np.log(s / n_g))
    print(f"equal variances: chi2 = {chi2:.17g} df = {k - 1} p = {stats.chi2.sf(chi2, k - 1):.17g}")
    if k > 2:
        for j in range(NP):
            ps = []
            for a, b in itertools.combinations(range(k), 2):
                at0, _ = layout(k, 0)
                xa, xb = gen[0][at0[a]], gen[0][at0[b]]
                x, ssq, _ = fit([groups[a], groups[b]], 1 << j, [[xa, xb], [xa, xa], [xb, xb]], per_group)
                if per_group:
                    chi2 = n_g[a] * np.log(ssq[0] / s[a]) + n_g[b] * np.log(ssq[1] / s[b])
                else:
                    chi2 = n * np.log((s.sum() - s[a] - s[b] + ssq.sum()) / s.sum())
                ps.append((a, b, chi2, stats.chi2.sf(chi2, 1)))
            order = sorted(range(len(ps)), key=lambda i: ps[i][3])
            m = len(ps)
            adj = [0.0] * m
            run = 0.0
            for rank, i in enumerate(order):
                run = max(run, min(1.0, (m - rank) * ps[i][3]))
                adj[i] = run
            for (a, b, c, p), h in zip(ps, adj):
                print(f"pair {NAMES[j]} {a}-{b}: chi2 = {c:.17g} p = {p:.17g} holm = {h:.17g}")


main()
