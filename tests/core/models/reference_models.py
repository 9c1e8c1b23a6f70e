# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values for growth_models_test.cpp, computed independently of the
program: each model's curve written out again here, scipy's least_squares
(method "lm", 3-point finite-difference Jacobian, tolerances 1e-15) from
several starts, the standard errors from s2 (J'J)^-1 with J by 5-point
central differences, and each profile end by brentq on the profile (S
minimised over the other parameters by least_squares at every value), the
criterion (S_theta - S) / s2 = t(N - p, 0.975)^2. Run by hand:
/usr/bin/python3 reference_models.py. Not part of the build.

The seasonal curve keeps 0 <= C <= 1 and the Richards fixture is checked at
every profile end: for these report_in_box() fits with least_squares'
method "trf" inside the bounds (tolerances 1e-15) from several starts, and
at every profile value re-minimises from the last point, the optimum and
eight perturbed starts, keeping the lowest. An end the criterion does not
reach before the parameter's bound is "none" (printed NAN).
`reference_models.py fixtures` writes the fixtures mod_richards.csv,
mod_seasonal2.csv and mod_seasonal3.csv (fixed draws, see draw(); the last
drawn with C = 1.6, so that its least squares within 0 <= C <= 1 lie on C = 1).
"""
import os
import numpy as np
from scipy.optimize import least_squares, brentq
from scipy.stats import t as student

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data")


def load(name):
    rows = np.loadtxt(os.path.join(DATA, name), delimiter=",", ndmin=2)
    return rows[:, 0], rows[:, 1]


def vb(p, t): return p[0] * (1 - np.exp(-p[1] * (t - p[2])))
def vb_l0(p, t): return p[0] - (p[0] - p[2]) * np.exp(-p[1] * t)
def vb_l0_fixed(l0): return lambda p, t: p[0] - (p[0] - l0) * np.exp(-p[1] * t)
def francis(t1, t3):
    def f(p, t):
        r = (p[2] - p[1]) / (p[1] - p[0])
        return p[0] + (p[2] - p[0]) * (1 - r ** (2 * (t - t1) / (t3 - t1))) / (1 - r * r)
    return f
def gompertz(p, t): return p[0] * np.exp(-np.exp(-p[1] * (t - p[2])))
def logistic(p, t): return p[0] / (1 + np.exp(-p[1] * (t - p[2])))
def richards(p, t): return p[0] * (1 - np.exp(-p[1] * (t - p[2])) / p[3]) ** p[3]
def seasonal(p, t):
    s = lambda x: p[3] * p[1] / (2 * np.pi) * np.sin(2 * np.pi * (x - p[4]))
    return p[0] * (1 - np.exp(-p[1] * (t - p[2]) - s(t) + s(p[2])))


def residuals(f, t, l, log):
    # Outside a model's domain (NaN) the residuals are made large, so that
    # the optimiser and the profile search turn back there.
    def r(p):
        with np.errstate(all="ignore"):
            v = np.log(l) - np.log(f(p, t)) if log else l - f(p, t)
        return np.where(np.isfinite(v), v, 1e3)
    return r


def fit(res, starts):
    best = None
    for s in starts:
        try:
            r = least_squares(res, s, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000,
                              jac="2-point")
        except Exception:
            continue
        if np.all(np.isfinite(r.fun)) and (best is None or r.cost < best.cost):
            best = r
    # polish
    r = least_squares(res, best.x, method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000, jac="2-point")
    return r.x, 2 * r.cost


def jacobian(res, p):
    J = []
    for j in range(len(p)):
        h = 1e-4 * max(abs(p[j]), 1e-3)
        cols = []
        for k in (-2, -1, 1, 2):
            q = np.array(p, dtype=float)
            q[j] += k * h
            cols.append(res(q))
        J.append((cols[0] - 8 * cols[1] + 8 * cols[2] - cols[3]) / (12 * h))
    return -np.column_stack(J)


def profile_end(res, p, S, s2, q, j, se, direction):
    free = [i for i in range(len(p)) if i != j]
    last = [np.array(p, dtype=float)]

    def prof(v):
        def r2(x):
            b = np.array(last[0]); b[free] = x; b[j] = v
            return res(b)
        r = least_squares(r2, last[0][free], method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15, max_nfev=20000,
                          jac="2-point")
        b = np.array(last[0]); b[free] = r.x; b[j] = v
        last[0] = b
        return 2 * r.cost

    inside = p[j]
    m = 0.25
    while m <= 1000:
        v = p[j] + direction * m * se
        if (prof(v) - S) / s2 - q * q >= 0:
            last[0] = np.array(p, dtype=float)
            try:
                return brentq(lambda x: (prof(x) - S) / s2 - q * q, min(inside, v), max(inside, v), xtol=1e-12)
            except ValueError:
                return "no monotone"
        inside = v
        m *= 2
    return None


def in_box(res, start, lower, upper):
    # trf wants a start strictly inside the bounds.
    s = np.clip(start, lower, upper)
    s = np.where(s <= lower, lower + 1e-10, s)
    s = np.where(s >= upper, upper - 1e-10, s)
    return least_squares(res, s, method="trf", bounds=(lower, upper), xtol=1e-15, ftol=1e-15, gtol=1e-15,
                         max_nfev=20000)


def report_in_box(name, f, t, l, starts, lower, upper):
    res = residuals(f, t, l, False)
    best = min((in_box(res, s, lower, upper) for s in starts), key=lambda r: r.cost)
    best = in_box(res, best.x, lower, upper)
    p, S = best.x, 2 * best.cost
    n, k = len(t), len(p)
    s2 = S / (n - k)
    J = jacobian(res, p)
    se = np.sqrt(np.diag(s2 * np.linalg.inv(J.T @ J)))
    q = student.ppf(0.975, n - k)
    rng = np.random.default_rng(7)

    def profile(j):
        free = [i for i in range(k) if i != j]
        last = [p.copy()]
        others = [p[free] * (1 + 0.05 * rng.standard_normal(k - 1)) for _ in range(8)]

        def g(v):
            def r2(x):
                b = last[0].copy(); b[free] = x; b[j] = v
                return res(b)
            r = min((in_box(r2, s, lower[free], upper[free]) for s in [last[0][free], p[free]] + others),
                    key=lambda c: c.cost)
            b = last[0].copy(); b[free] = r.x; b[j] = v
            last[0] = b
            return (2 * r.cost - S) / s2 - q * q
        return g, last

    def end(j, direction):
        g, last = profile(j)
        inside, m = p[j], 0.25
        while m <= 1000:
            v = p[j] + direction * m * se[j]
            bound = lower[j] if direction < 0 else upper[j]
            at_bound = direction * (v - bound) >= 0
            if at_bound:
                v = bound
            if g(v) >= 0:
                last[0] = p.copy()
                return brentq(g, min(inside, v), max(inside, v), xtol=1e-12)
            if at_bound:
                return None
            inside, m = v, 2 * m
        return None

    ends = [(end(j, -1), end(j, 1)) for j in range(k)]
    loglik = -0.5 * n * (np.log(2 * np.pi * S / n) + 1)
    aicc = -2 * loglik + 2 * (k + 1) + 2 * (k + 1) * (k + 2) / (n - k - 2)
    print(f"// {name} (trf, in the box)")
    print("  p  = {" + ", ".join(f"{x:.15g}" for x in p) + "}")
    print(f"  S  = {S:.15g}, loglik = {loglik:.15g}, AICc = {aicc:.15g}")
    print("  se = {" + ", ".join(f"{x:.10g}" for x in se) + "}")
    print("  profile = {" + ", ".join("{" + ", ".join("NAN" if e is None else f"{e:.10g}" for e in pair) + "}"
                                   for pair in ends) + "}")


def draw(f, truth, n, sigma, ages, seed):
    # n ages to the day, uniform over `ages`, lengths to 1 mm around the curve.
    rng = np.random.default_rng(seed)
    t = np.round(np.sort(rng.uniform(ages[0], ages[1], n)), 3)
    l = np.round(f(np.array(truth), t) + sigma * rng.standard_normal(n), 1)
    return t, l


def write_fixtures():
    for name, f, truth, n, sigma, ages, seed in [
            ("mod_richards.csv", richards, [60.0, 0.5, 4.0, -1.2], 60, 1.2, (0.5, 12.0), 1),
            ("mod_seasonal2.csv", seasonal, [60.0, 0.4, -0.4, 0.5, 0.3], 60, 0.6, (0.2, 8.0), 2),
            ("mod_seasonal3.csv", seasonal, [60.0, 0.4, -0.4, 1.6, 0.3], 60, 0.6, (0.2, 8.0), 3)]:
        t, l = draw(f, truth, n, sigma, ages, seed)
        np.savetxt(os.path.join(DATA, name), np.column_stack([t, l]), fmt=["%.3f", "%.1f"], delimiter=",")


BOX_FREE = (np.full(4, -np.inf), np.full(4, np.inf))
BOX_SEASONAL = (np.array([0.0, 0.0, -np.inf, 0.0, -np.inf]), np.array([np.inf, np.inf, np.inf, 1.0, np.inf]))
SEASONAL_STARTS = [np.array([60.0, 0.4, -0.3, 0.5, 0.2]), np.array([60.0, 0.4, -0.3, 0.8, 0.5])]


def report_fixtures():
    t, l = load("mod_richards.csv")
    report_in_box("richards mod_richards.csv", richards, t, l,
                  [np.array([60.0, 0.5, 4.0, -1.2]), np.array([60.0, 0.4, 3.0, 1.0]), np.array([60.0, 0.5, 4.0, -10.0])],
                  *BOX_FREE)
    for name in ("mod_seasonal.csv", "mod_seasonal2.csv", "mod_seasonal3.csv"):
        t, l = load(name)
        report_in_box("estacional " + name, seasonal, t, l, SEASONAL_STARTS, *BOX_SEASONAL)


def report(name, f, t, l, starts, log=False):
    res = residuals(f, t, l, log)
    p, S = fit(res, starts)
    n, k = len(t), len(p)
    s2 = S / (n - k)
    J = jacobian(res, p)
    se = np.sqrt(np.diag(s2 * np.linalg.inv(J.T @ J)))
    q = student.ppf(0.975, n - k)
    ends = [(profile_end(res, p, S, s2, q, j, se[j], -1), profile_end(res, p, S, s2, q, j, se[j], 1))
            for j in range(k)]
    sumlog = np.sum(np.log(l)) if log else 0.0
    loglik = -0.5 * n * (np.log(2 * np.pi * S / n) + 1) - sumlog
    aicc = -2 * loglik + 2 * (k + 1) + 2 * (k + 1) * (k + 2) / (n - k - 2)
    print(f"// {name}{' (multiplicativo)' if log else ''}")
    print("  p  = {" + ", ".join(f"{x:.15g}" for x in p) + "}")
    print(f"  S  = {S:.15g}, loglik = {loglik:.15g}, AICc = {aicc:.15g}")
    print("  se = {" + ", ".join(f"{x:.10g}" for x in se) + "}")
    print("  profile = {" + ", ".join("{" + ", ".join("NAN" if e is None else (e if isinstance(e, str) else f"{e:.10g}") for e in pair) + "}"
                                   for pair in ends) + "}")


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["fixtures"]:
        write_fixtures()
        sys.exit(0)
    if sys.argv[1:] == ["box"]:
        report_fixtures()
        sys.exit(0)
    t, l = load("nl_perca.csv")
    if len(sys.argv) > 1:
        report("richards", richards, t, l, [np.array([40.0, 0.37, -0.17, 1.0]), np.array([38.0, 0.6, 1.0, 5.0])])
        report("gompertz", gompertz, t, l, [np.array([38.0, 0.6, 1.0])], log=True)
        report("vb", vb, t, l, [np.array([40.0, 0.37, -0.17])], log=True)
        t, l = load("mod_seasonal.csv")
        report("estacional", seasonal, t, l, [np.array([60.0, 0.4, -0.3, 0.5, 0.2]), np.array([60.0, 0.4, -0.3, 0.8, 0.5])])
        report("vb", vb, t, l, [np.array([60.0, 0.4, -0.3])])
        sys.exit(0)
    vbs = [np.array([40.0, 0.37, -0.17])]
    report("vb", vb, t, l, vbs)
    report("vb-l0", vb_l0, t, l, [np.array([40.0, 0.37, 2.4])])
    report("vb-l0-fija L0 = 3", vb_l0_fixed(3.0), t, l, [np.array([40.0, 0.37])])
    report("francis", francis(t.min(), t.max()), t, l, [np.array([20.0, 33.0, 37.0])])
    report("gompertz", gompertz, t, l, [np.array([38.0, 0.6, 1.0])])
    report("logistico", logistic, t, l, [np.array([37.0, 0.8, 1.5])])
    report("richards", richards, t, l, [np.array([40.0, 0.37, -0.17, 1.0]), np.array([38.0, 0.6, 1.0, 5.0])])
    report("gompertz", gompertz, t, l, [np.array([38.0, 0.6, 1.0])], log=True)
    report("vb", vb, t, l, vbs, log=True)
    t, l = load("mod_seasonal.csv")
    report("estacional", seasonal, t, l, [np.array([60.0, 0.4, -0.3, 0.5, 0.2]), np.array([60.0, 0.4, -0.3, 0.8, 0.5])])
    report("vb", vb, t, l, [np.array([60.0, 0.4, -0.3])])
    report_fixtures()
