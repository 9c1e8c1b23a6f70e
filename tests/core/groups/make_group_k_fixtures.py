#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the fixtures of the k-group tests (run once by hand from the source
folder; the files are kept in tests/data and this script does not run in CI).

grp_tres_c: a third group beside grp_linf_a and grp_linf_b, L(t) = 52 (1 -
exp(-0.45 (t + 0.3))) with a larger noise (sd 2.5), so the variances differ.
grp_columna: the three groups in one table with a header, semicolons, a
decimal comma and a "Zona" column (norte = grp_linf_a, sur = grp_linf_b,
este = grp_tres_c), rows interleaved. grp_plano: lengths that do not change
with age, a group whose curve the data do not determine."""
import numpy as np

rng = np.random.default_rng(20261218)


def curve(t, linf, k, t0):
    return linf * (1.0 - np.exp(-k * (t - t0)))


ages = np.repeat(np.arange(1, 13), 2)
lengths = curve(ages, 52, 0.45, -0.3) + rng.normal(0, 2.5, ages.size)
with open("tests/data/grp_tres_c.csv", "w") as f:
    for a, l in zip(ages, lengths):
        f.write(f"{a:g},{l:.1f}\n")

rows = []
for zone, name in (("norte", "grp_linf_a"), ("sur", "grp_linf_b"), ("este", "grp_tres_c")):
    with open(f"tests/data/{name}.csv") as f:
        rows.append([(zone, line.strip().split(",")) for line in f if line.strip()])
with open("tests/data/grp_columna.csv", "w") as f:
    f.write("Edad;Talla;Zona\n")
    longest = max(len(r) for r in rows)
    for i in range(longest):
        for group in rows:
            if i < len(group):
                zone, (a, l) = group[i]
                f.write(f"{a};{l.replace('.', ',')};{zone}\n")

with open("tests/data/grp_plano.csv", "w") as f:
    for a in range(1, 9):
        for _ in range(2):
            f.write(f"{a},30.0\n")

# grp_cor_*: curves that differ as wholes while no parameter alone does
# (L_inf 60, K 0.25, t0 -0.6 against 54, 0.33, -0.3; sd 1.2; 16 fish each).
rng = np.random.default_rng(1)
ages = np.repeat(np.arange(1, 9), 2)
for name, (linf, k, t0) in (("a", (60, 0.25, -0.6)), ("b", (54, 0.33, -0.3))):
    with open(f"tests/data/grp_cor_{name}.csv", "w") as f:
        for a, x in zip(ages, curve(ages, linf, k, t0) + rng.normal(0, 1.2, ages.size)):
            f.write(f"{a:g},{x:.1f}\n")
