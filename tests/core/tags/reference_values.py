# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values for tag_methods_test.cpp and grotag_test.cpp, computed
independently of the program with numpy/scipy: np.polyfit for Gulland-Holt,
scipy's minimize_scalar (bounded, xatol 1e-12) for Munro, least_squares
(tolerances 1e-15, then Newton steps) and brentq on the profile for Fabens, and for GROTAG
Nelder-Mead then BFGS on the negative log-likelihood written out as in
Francis (1988), with the Hessian by central differences (Richardson
extrapolation). Run by hand: /usr/bin/python3 reference_values.py.
Not part of the build.
"""
import csv
import datetime as dtm
import os

import numpy as np
from scipy.optimize import brentq, least_squares, minimize, minimize_scalar
from scipy.stats import norm
from scipy.stats import t as student

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data")


def load_days(name, sep=",", comma=False):
    rows = list(csv.reader(open(os.path.join(DATA, name)), delimiter=sep))[1:]
    f = (lambda s: float(s.replace(",", "."))) if comma else float
    a = np.array([[f(x) for x in r] for r in rows])
    return a[:, 0], a[:, 1], a[:, 2] / 365.25, None, None


def parse_date(s):
    if "-" in s:
        y, m, d = map(int, s.split("-"))
    else:
        d, m, y = map(int, s.split("/"))
    return dtm.date(y, m, d)


def dec(d):
    y = d.year
    length = 366 if (y % 4 == 0 and y % 100 != 0) or y % 400 == 0 else 365
    return y + (d.timetuple().tm_yday - 1) / length


def load_dates(name):
    rows = list(csv.reader(open(os.path.join(DATA, name)), delimiter="\t"))[1:]
    l1, l2, dt, t1, t2 = [], [], [], [], []
    for r in rows:
        if "NA" in r:
            continue
        d1, d2 = parse_date(r[2]), parse_date(r[3])
        if (d2 - d1).days <= 0:
            continue
        l1.append(float(r[0])), l2.append(float(r[1]))
        dt.append((d2 - d1).days / 365.25), t1.append(dec(d1)), t2.append(dec(d2))
    return tuple(np.array(v) for v in (l1, l2, dt, t1, t2))


def gulland_holt(l1, l2, dt):
    x, y = (l1 + l2) / 2, (l2 - l1) / dt
    n = len(x)
    (b, a), cov = np.polyfit(x, y, 1, cov="unscaled")
    s2 = np.sum((y - a - b * x) ** 2) / (n - 2)
    cov = s2 * cov  # [[var b, cov], [cov, var a]]
    g = np.array([a / b**2, -1 / b])  # d(-a/b)/db, d(-a/b)/da
    se_linf = np.sqrt(g @ cov @ g)
    q = student.ppf(0.975, n - 2)
    print("GH K", -b, "se", np.sqrt(cov[0, 0]), "Linf", -a / b, "se", se_linf, "q", q)


def munro(l1, l2, dt):
    def cv(linf):
        k = np.log((linf - l1) / (linf - l2)) / dt
        return np.std(k, ddof=1) / np.mean(k)

    lmax = max(l1.max(), l2.max())
    grid = lmax + (2 * lmax) * (np.arange(1, 401) / 400) ** 2
    j = np.argmin([cv(g) for g in grid])
    r = minimize_scalar(cv, bounds=(grid[j - 1], grid[j + 1]), method="bounded", options={"xatol": 1e-12})
    k = np.log((r.x - l1) / (r.x - l2)) / dt
    print("Munro Linf", r.x, "cv", r.fun, "K", k.mean(), "se", k.std(ddof=1) / np.sqrt(len(k)))


def fabens(l1, l2, dt):
    d = l2 - l1
    res = lambda b: d - (b[0] - l1) * (1 - np.exp(-b[1] * dt))
    fit = least_squares(res, [70, 0.4], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    b = fit.x
    # least_squares stops about 1e-9 short; Newton steps with the exact Hessian finish.
    for _ in range(3):
        q_, f_, a_ = np.exp(-b[1] * dt), 1 - np.exp(-b[1] * dt), b[0] - l1
        e_ = res(b)
        J_ = np.column_stack([-f_, -a_ * dt * q_])
        H_ = J_.T @ J_
        H_[0, 1] += np.sum(e_ * -dt * q_)
        H_[1, 0] = H_[0, 1]
        H_[1, 1] += np.sum(e_ * a_ * dt * dt * q_)
        b = b - np.linalg.solve(H_, J_.T @ e_)
    S = np.sum(res(b) ** 2)
    n = len(d)
    s2 = S / (n - 2)
    J = np.column_stack([1 - np.exp(-b[1] * dt), (b[0] - l1) * dt * np.exp(-b[1] * dt)])
    cov = s2 * np.linalg.inv(J.T @ J)
    se = np.sqrt(np.diag(cov))
    q = student.ppf(0.975, n - 2)
    print("Fabens Linf", b[0], "K", b[1], "S", S, "se", se, "wald", b - q * se, b + q * se)

    def prof_k(k):
        f = 1 - np.exp(-k * dt)
        linf = np.sum(f * (d + l1 * f)) / np.sum(f * f)
        return (np.sum((d - (linf - l1) * f) ** 2) - S) / s2 - q * q

    def prof_linf(linf):
        r = minimize_scalar(lambda lk: np.sum((d - (linf - l1) * (1 - np.exp(-np.exp(lk) * dt))) ** 2),
                            bounds=(np.log(b[1]) - 6, np.log(b[1]) + 6), method="bounded",
                            options={"xatol": 1e-13})
        return (r.fun - S) / s2 - q * q

    print("  profile K", brentq(prof_k, 1e-6, b[1], xtol=1e-14), brentq(prof_k, b[1], 20 * b[1], xtol=1e-14))
    lo = brentq(prof_linf, b[0] - 50 * se[0], b[0], xtol=1e-12)
    try:
        hi = brentq(prof_linf, b[0], b[0] + 1000 * se[0], xtol=1e-12)
    except ValueError:
        hi = None
    print("  profile Linf", lo, hi)


def grotag(l1, l2, dt, t1, t2, alpha, beta, slots):
    d = l2 - l1
    R = d.max() - d.min()
    names = ["ga", "gb", "nu", "s", "m", "p", "u", "w"]

    def full(x):
        q = dict(zip(names, [0.0] * 8))
        q.update(dict(zip(slots, x)))
        return q

    def nll(x):
        q = full(x)
        ratio = 1 + (q["ga"] - q["gb"]) / (alpha - beta)
        if not (0 < ratio < 1) or q["p"] < 0 or q["p"] >= 1:
            return 1e300
        linf = (beta * q["ga"] - alpha * q["gb"]) / (q["ga"] - q["gb"])
        tau = dt.copy()
        if "u" in slots:
            tau = tau + q["u"] * (np.sin(2 * np.pi * (t2 - q["w"])) - np.sin(2 * np.pi * (t1 - q["w"]))) / (2 * np.pi)
        mu = (linf - l1) * (1 - ratio**tau)
        sd = np.sqrt((q["nu"] * mu) ** 2 + q["s"] ** 2)
        lam = (1 - q["p"]) * norm.pdf(d, mu + q["m"], sd) + q["p"] / R
        return -np.sum(np.log(lam))

    start = {"ga": 9, "gb": 4, "nu": 0.3, "s": 1.0, "m": 0.0, "p": 0.05, "u": 0.5, "w": 0.3}
    x = np.array([start[s] for s in slots])
    for _ in range(3):
        x = minimize(nll, x, method="Nelder-Mead", options={"xatol": 1e-12, "fatol": 1e-14, "maxiter": 200000,
                                                            "maxfev": 400000}).x
    x = minimize(nll, x, method="BFGS", options={"gtol": 1e-10}).x
    k = len(x)

    def hess(h):
        H = np.zeros((k, k))
        for i in range(k):
            for j in range(k):
                ei, ej = np.eye(k)[i] * h[i], np.eye(k)[j] * h[j]
                H[i, j] = (nll(x + ei + ej) - nll(x + ei - ej) - nll(x - ei + ej) + nll(x - ei - ej)) / (4 * h[i] * h[j])
        return H

    h = 1e-3 * np.maximum(np.abs(x), 0.1)
    H = (4 * hess(h / 2) - hess(h)) / 3  # Richardson
    se = np.sqrt(np.diag(np.linalg.inv(H)))
    f = nll(x)
    q = full(x)
    linf = (beta * q["ga"] - alpha * q["gb"]) / (q["ga"] - q["gb"])
    K = -np.log(1 + (q["ga"] - q["gb"]) / (alpha - beta))
    print("GROTAG", slots, "alpha", alpha, "beta", beta)
    print("  x", repr(x))
    print("  se", repr(se))
    print("  nll", repr(f), "aic", 2 * f + 2 * k, "Linf", linf, "K", K)


if __name__ == "__main__":
    np.set_printoptions(precision=12)
    l1, l2, dt, _, _ = load_days("tag_dias.csv")
    gulland_holt(l1, l2, dt)
    munro(l1, l2, dt)
    fabens(l1, l2, dt)
    a, b = np.percentile(l1, [20, 80])
    print("percentiles", a, b)
    grotag(l1, l2, dt, None, None, a, b, ["ga", "gb", "s"])
    grotag(l1, l2, dt, None, None, 30.0, 45.0, ["ga", "gb", "nu", "s"])
    l1, l2, dt, t1, t2 = load_dates("tag_fechas.tsv")
    grotag(l1, l2, dt, t1, t2, 30.0, 50.0, ["ga", "gb", "s"])
    grotag(l1, l2, dt, t1, t2, 30.0, 50.0, ["ga", "gb", "nu", "s", "u", "w"])
    grotag(l1, l2, dt, t1, t2, 30.0, 50.0, ["ga", "gb", "nu", "s", "m", "p"])
    l1, l2, dt, _, _ = load_days("tag_lineal.csv", ";", True)
    print("lineal: S(K) at K=1e-4,1e-3,1e-2,0.1,1:",
          [np.sum((l2 - l1 - (np.sum((1 - np.exp(-k * dt)) * (l2 - l1 + l1 * (1 - np.exp(-k * dt))))
                              / np.sum((1 - np.exp(-k * dt)) ** 2) - l1) * (1 - np.exp(-k * dt))) ** 2)
           for k in [1e-4, 1e-3, 1e-2, 0.1, 1]])
