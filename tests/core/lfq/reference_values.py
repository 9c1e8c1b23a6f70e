#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference values for lfq_test.cpp, computed once with numpy.

An independent port of TropFishR's arithmetic (lfqRestructure.R and
lfqFitCurves.R, read from its public source), written without looking at
Nalvi's C++: the restructured values, ASP, ESP and Rn. `published=False`
keeps TropFishR's two index slips (the square-root correction reading the
count of the wrong class, and the first element of the peak list dropped
instead of the 0 that marks cells outside peaks); `published=True` follows
Pauly & David (1981) and Brey et al. (1988) there. Sampling times are
decimal years as Nalvi defines them (day of year − 1 over the days of that
year); TropFishR divides by 365 in every year, which only differs in leap years.

It also writes the fixtures under tests/data: two small files and the
synthetic data set (cohorts growing by Somers' seasonal curve with noise,
sampled monthly). Run: /usr/bin/python3 tests/core/lfq/reference_values.py
"""
import datetime
import math
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data")


def yeardec(d):
    start = datetime.date(d.year, 1, 1)
    days = 366 if (d.year % 4 == 0 and d.year % 100 != 0) or d.year % 400 == 0 else 365
    return d.year + (d - start).days / days


def restructure(catch, MA=5, addl_sqrt=False, published=False):
    """catch: classes x dates. Returns rcounts (classes x dates), peaks_mat, ASP."""
    catch = np.asarray(catch, dtype=float)
    rc = np.zeros_like(catch)
    pm = (MA - 1) // 2
    for i in range(catch.shape[1]):
        col = catch[:, i]
        nzidx = np.nonzero(col != 0)[0]
        if len(nzidx) == 0:
            continue
        vf, vl = nzidx[0], nzidx[-1]
        vs = col[vf:vl + 1]
        n = len(vs)
        AF = np.full(n, np.nan)
        nz = np.zeros(n)
        for j in range(n):
            idx = [k for k in range(j - pm, j + pm + 1) if 0 <= k < n]
            idxn = [k for k in idx if k != j]
            nz[j] = np.sum(vs[idxn] == 0) + (MA - len(idx))
            MAj = np.sum(vs[idx]) / MA
            with np.errstate(invalid="ignore", divide="ignore"):
                AF[j] = vs[j] / MAj
        AF[~np.isfinite(AF)] = 0.0
        mprime = np.mean(AF)
        Fs = AF / mprime - 1
        pos = Fs > 0
        Fs[pos] = (Fs * 0.5 ** nz)[pos]
        if Fs[-1] < 0:
            Fs[-1] = 0.0
        if n >= 2 and Fs[-2] < 0:
            Fs[-2] = Fs[-2] * 0.5
        SPV = np.sum(Fs[Fs > 0])
        SNV = np.sum(Fs[Fs < 0])
        Fs[(1 + Fs) < 1e-8] = 0.0
        neg = Fs < 0
        if np.any(neg):
            Fs[neg] = Fs[neg] * (SPV / -SNV)
        if addl_sqrt:
            pos = np.nonzero(Fs > 0)[0]
            counts = vs[pos] if published else col[pos]  # TropFishR: catch[posFs, i]
            with np.errstate(divide="ignore"):
                Fs[pos] = Fs[pos] / np.sqrt(1 + 2 / counts)
        rc[vf:vl + 1, i] = Fs
    # peaks: runs of positive values, numbered per column, made unique
    prep = (rc > 0).astype(int)
    peaks = np.zeros_like(prep)
    for i in range(rc.shape[1]):
        k = 0
        for r in range(rc.shape[0]):
            if prep[r, i]:
                if r == 0 or not prep[r - 1, i]:
                    k += 1
                peaks[r, i] = k
    maxn = peaks.max()
    peaks = peaks + prep * maxn * (np.arange(rc.shape[1]) + 1)[None, :]
    ASP = 0.0
    for i in range(rc.shape[1]):
        r = 0
        while r < rc.shape[0]:
            if rc[r, i] > 0:
                s = r
                while r < rc.shape[0] and rc[r, i] > 0:
                    r += 1
                ASP += rc[s:r, i].max()
            else:
                r += 1
    return rc, peaks, ASP


def somers(Linf, K, ta, C, ts, t):
    return Linf * (1 - np.exp(-(K * (t - ta) + ((C * K) / (2 * math.pi)) * np.sin(2 * math.pi * (t - ts))
                                - ((C * K) / (2 * math.pi)) * np.sin(2 * math.pi * (ta - ts)))))


def fit_curves(rc, peaks, ASP, mids, times, Linf, K, ta, C=0.0, ts=0.0, published=False):
    times = np.asarray(times, dtype=float)
    mids = np.asarray(mids, dtype=float)
    agemax = math.ceil((1 / -K) * math.log(1 - ((Linf * 0.95) / Linf)))
    tmax = times.max()
    ncohort = agemax + math.ceil(times.max() - times.min())
    frm = math.floor(tmax - ncohort)
    to = math.floor(tmax)
    nseq = math.floor((to - frm) + 1e-10)
    tAs = frm + np.arange(nseq + 1) * 1.0 + math.fmod(ta + 1e6, 1.0)
    Lt_t, Lt_L = [], []
    for a in tAs:
        rel = times - a
        sel = (rel <= agemax) & (rel > 0)
        tt = times[sel]
        if len(tt):
            L = somers(Linf, K, a, C, ts, tt)
            Lt_t.extend(tt)
            Lt_L.extend(L)
    Lt_t = np.array(Lt_t)
    Lt_L = np.array(Lt_L)
    keep = Lt_L >= 0
    Lt_t, Lt_L = Lt_t[keep], Lt_L[keep]
    nc, nd = rc.shape
    g_L = np.tile(mids, nd)
    g_t = np.repeat(times, nc)
    Fs = rc.flatten(order="F")
    cp = peaks.flatten(order="F")
    bw = np.diff(mids)
    lower = g_L - np.tile(np.concatenate([[bw[0]], bw]), nd) / 2
    upper = g_L + np.tile(np.concatenate([bw, [bw[-1]]]), nd) / 2
    hit = np.zeros(len(Fs))
    for h in range(len(Fs)):
        m = (g_t[h] == Lt_t) & (lower[h] <= Lt_L) & (upper[h] > Lt_L)
        if m.sum() > 0:
            hit[h] = 1 + hit[h]
    _, first = np.unique(cp, return_index=True)
    ch = list(cp[np.sort(first)])
    if 0 in ch:
        if published:
            ch.remove(0)
        else:
            ch = ch[1:]  # TropFishR: ch[-which(0 %in% ch)] drops the first element
    for chi in ch:
        peaki = np.nonzero(cp == chi)[0]
        if hit[peaki].sum() > 1:
            hit[peaki] = 0
            maxi = Fs[peaki].max()
            hit[peaki[0] + np.nonzero(Fs[peaki] == maxi)[0]] = 1
    ESP = float(np.sum(Fs * hit))
    return ESP, 10 ** (ESP / ASP) / 10, agemax, len(tAs)


def cpp_array(name, values):
    body = ",\n    ".join(", ".join(repr(float(v)) for v in values[i:i + 4]) for i in range(0, len(values), 4))
    return f"constexpr double {name}[] = {{\n    {body}}};"


# Fixture A: wide layout, comma separated, ISO dates. No sample has fish in
# the first class, so the square-root slip acts here.
A_dates = [datetime.date(2021, 1, 15), datetime.date(2021, 3, 15), datetime.date(2021, 6, 10)]
A_mids = [10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32]
A_counts = np.array([
    [0, 3, 9, 14, 6, 2, 0, 4, 7, 3, 1, 0],
    [0, 0, 2, 8, 15, 7, 1, 0, 5, 9, 4, 1],
    [0, 1, 0, 3, 7, 12, 9, 2, 1, 6, 8, 2],
], dtype=float).T  # classes x dates

# Fixture B: long layout, semicolons, decimal comma, day/month/year dates.
# Every sample has fish in the first class (the slip does not act).
B_dates = [datetime.date(2019, 2, 1), datetime.date(2019, 5, 3), datetime.date(2019, 8, 30), datetime.date(2019, 11, 28)]
B_mids = [5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5]
B_counts = np.array([
    [2, 11, 25, 9, 3, 6, 10, 4, 1, 1],
    [1, 4, 12, 20, 8, 2, 5, 9, 3, 2],
    [3, 2, 5, 14, 22, 9, 3, 6, 7, 1],
    [1, 1, 3, 6, 15, 18, 7, 2, 4, 5],
], dtype=float).T


def write_fixtures():
    with open(os.path.join(DATA, "lfq_ancho.csv"), "w") as f:
        f.write("talla," + ",".join(d.isoformat() for d in A_dates) + "\n")
        for i, m in enumerate(A_mids):
            f.write(f"{m}," + ",".join(str(int(c)) if c else "" for c in A_counts[i]) + "\n")
    with open(os.path.join(DATA, "lfq_largo.csv"), "w") as f:
        f.write("fecha;talla;n\n")
        for j, d in enumerate(B_dates):
            for i, m in enumerate(B_mids):
                f.write(f"{d.day}/{d.month}/{d.year};{str(m).replace('.', ',')};{int(B_counts[i, j])}\n")


# Synthetic data: 25 monthly samples, 72 classes of 1 cm, cohorts recruited
# once a year growing by Somers' curve (L∞ 80, K 0.5, t_anchor 0.25, C 0.75,
# ts 0.5), total mortality 1.2 per year, lengths with 6 % normal noise.
TRUE = dict(Linf=80.0, K=0.5, ta=0.25, C=0.75, ts=0.5)
S_mids = [0.5 + i for i in range(72)]
S_dates = [datetime.date(2020 + (m // 12), m % 12 + 1, 15) for m in range(25)]


def synthetic():
    rng = np.random.RandomState(20231)
    times = np.array([yeardec(d) for d in S_dates])
    counts = np.zeros((72, len(S_dates)))
    for j, t in enumerate(times):
        for y in range(2010, 2023):
            a = y + TRUE["ta"]
            age = t - a
            if age <= 0:
                continue
            n = rng.poisson(400 * math.exp(-1.2 * age))
            L = somers(TRUE["Linf"], TRUE["K"], a, TRUE["C"], TRUE["ts"], np.array([t]))[0]
            lengths = L * (1 + 0.06 * rng.standard_normal(n))
            for x in lengths:
                k = int(math.floor(x))
                if 0 <= k < 72:
                    counts[k, j] += 1
    with open(os.path.join(DATA, "lfq_sintetico.csv"), "w") as f:
        f.write("talla," + ",".join(d.isoformat() for d in S_dates) + "\n")
        for i, m in enumerate(S_mids):
            f.write(f"{m}," + ",".join(str(int(c)) for c in counts[i]) + "\n")
    return counts, times


def main():
    write_fixtures()
    A_t = [yeardec(d) for d in A_dates]
    B_t = [yeardec(d) for d in B_dates]
    print("// fixture A (lfq_ancho.csv)")
    for MA in (3, 5):
        rc, pk, asp = restructure(A_counts, MA)
        print(f"// MA {MA}: ASP {asp!r}")
        print(cpp_array(f"kA_ma{MA}", rc.flatten(order="F")))
        for (L, K, ta, C, ts) in [(40, 0.6, 0.3, 0, 0), (36, 0.9, 0.85, 0, 0), (45, 0.45, 0.1, 0.5, 0.2)]:
            esp, rn, am, nco = fit_curves(rc, pk, asp, A_mids, A_t, L, K, ta, C, ts)
            esp2, rn2, _, _ = fit_curves(rc, pk, asp, A_mids, A_t, L, K, ta, C, ts, published=True)
            print(f"//   curve {L},{K},{ta},{C},{ts}: ESP {esp!r} Rn {rn!r} agemax {am} cohorts {nco}; published {esp2!r}")
    rcT, _, aspT = restructure(A_counts, 5, True)
    rcP, _, aspP = restructure(A_counts, 5, True, published=True)
    print(f"// A MA 5 sqrt: TropFishR ASP {aspT!r}; published ASP {aspP!r}")
    print(cpp_array("kA_ma5_sqrt_published", rcP.flatten(order="F")))
    print("// fixture B (lfq_largo.csv)")
    for MA, sq in ((5, False), (5, True), (7, False)):
        rc, pk, asp = restructure(B_counts, MA, sq)
        rc2, _, _ = restructure(B_counts, MA, sq, published=True)
        assert np.array_equal(rc, rc2)
        assert not rc[0, 0] > 0
        print(f"// MA {MA} sqrt {sq}: ASP {asp!r}")
        print(cpp_array(f"kB_ma{MA}{'_sqrt' if sq else ''}", rc.flatten(order="F")))
        for (L, K, ta, C, ts) in [(16, 0.8, 0.4, 0, 0), (18, 1.3, 0.05, 0.8, 0.6)]:
            esp, rn, am, nco = fit_curves(rc, pk, asp, B_mids, B_t, L, K, ta, C, ts)
            esp2, rn2, _, _ = fit_curves(rc, pk, asp, B_mids, B_t, L, K, ta, C, ts, published=True)
            assert esp == esp2
            print(f"//   curve {L},{K},{ta},{C},{ts}: ESP {esp!r} Rn {rn!r} agemax {am} cohorts {nco}")
    # Fixture C (in the test): the first cell of the first sample is a peak.
    C_t = [yeardec(datetime.date(2022, 3, 1)), yeardec(datetime.date(2022, 9, 1))]
    C_mids = [3, 5, 7, 9, 11, 13, 15, 17]
    C_counts = np.array([[9, 2, 1, 4, 8, 3, 1, 2], [1, 6, 9, 3, 2, 5, 7, 1]], dtype=float).T
    rc, pk, asp = restructure(C_counts, 3)
    assert rc[0, 0] > 0
    print(f"// fixture C MA 3: ASP {asp!r}")
    print(cpp_array("kC_ma3", rc.flatten(order="F")))
    for (L, K, ta) in [(20, 1.0, 0.9), (18, 1.4, 0.5), (22, 0.7, 0.2)]:
        espT, rnT, _, _ = fit_curves(rc, pk, asp, C_mids, C_t, L, K, ta)
        espP, rnP, _, _ = fit_curves(rc, pk, asp, C_mids, C_t, L, K, ta, published=True)
        print(f"//   curve {L},{K},{ta}: TropFishR ESP {espT!r} Rn {rnT!r}; published ESP {espP!r} Rn {rnP!r}")
    counts, times = synthetic()
    print("// synthetic (lfq_sintetico.csv)")
    for MA in (5, 7):
        rc, pk, asp = restructure(counts, MA)
        first_positive = rc[0, 0] > 0
        print(f"// MA {MA}: ASP {asp!r}, first cell positive: {first_positive}")
        for (L, K, ta, C, ts) in [(80, 0.5, 0.25, 0.75, 0.5), (80, 0.5, 0.25, 0, 0), (70, 0.7, 0.6, 0, 0)]:
            esp, rn, am, nco = fit_curves(rc, pk, asp, S_mids, times, L, K, ta, C, ts, published=True)
            print(f"//   curve {L},{K},{ta},{C},{ts}: ESP {esp!r} Rn {rn!r} agemax {am} cohorts {nco}")
        print(f"//   rcounts sums by date: " + ", ".join(repr(float(v)) for v in rc.sum(axis=0)[:5]))
        print(f"//   rcounts[30..33, date 10]: " + ", ".join(repr(float(v)) for v in rc[30:34, 10]))




def powell_wetherall_reference():
    """Powell-Wetherall on fixture A (catches summed over the samples), cut-offs
    17 to 29, by the textbook formulas; the t quantile from R."""
    from scipy import stats
    c = A_counts.sum(axis=1)
    mids = np.array(A_mids, dtype=float)
    lp = mids - 1.0
    mean = np.array([np.sum(c[i:] * mids[i:]) / np.sum(c[i:]) for i in range(len(c))])
    used = (lp >= 17) & (lp <= 29)
    x, y = lp[used], (mean - lp)[used]
    n = len(x)
    b, a = np.polyfit(x, y, 1)
    res = y - (a + b * x)
    s2 = np.sum(res ** 2) / (n - 2)
    sxx = np.sum((x - x.mean()) ** 2)
    va, vb, cab = s2 * (1 / n + x.mean() ** 2 / sxx), s2 / sxx, -x.mean() * s2 / sxx
    linf, zk = -a / b, -(1 + b) / b
    se_linf = math.sqrt(va - 2 * (a / b) * cab + (a / b) ** 2 * vb) / abs(b)
    se_zk = math.sqrt(vb) / b ** 2
    # R's qt(0.975, 5): scipy 1.10's t.ppf(0.975, 5) = 2.5705818366147395 is 1e-9 off.
    assert n == 7 and abs(stats.t.ppf(0.975, n - 2) - 2.5705818356363137) < 1e-8
    t = 2.5705818356363137
    print(f"// Powell-Wetherall A 17..29: n {n} a {a!r} b {b!r} Linf {linf!r} se {se_linf!r} "
          f"ic [{linf - t * se_linf!r}, {linf + t * se_linf!r}] Z/K {zk!r} se {se_zk!r} "
          f"ic [{zk - t * se_zk!r}, {zk + t * se_zk!r}]")
    print("// means: " + ", ".join(repr(float(v)) for v in mean))


if __name__ == "__main__":
    main()
    powell_wetherall_reference()
