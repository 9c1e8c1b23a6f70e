#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the two-group fixtures of the group-comparison tests (run once by hand;
the files are kept in tests/data and this script does not run in CI).

grp_igual_*: both groups from L(t) = 50 (1 - exp(-0.3 (t + 0.5))), one noise
sample each. grp_linf_*: L_inf 60 and 45, the same K = 0.3 and t0 = -0.5.
Lengths are rounded to 0.1 so that the files hold exactly what was fitted."""
import numpy as np

rng = np.random.default_rng(20261217)


def write(name, ages, lengths):
    with open(f"tests/data/{name}", "w") as f:
        for a, l in zip(ages, lengths):
            f.write(f"{a:g},{l:.1f}\n")


def curve(t, linf, k, t0):
    return linf * (1.0 - np.exp(-k * (t - t0)))


ages = np.repeat(np.arange(1, 9), 2)  # 16 fish, two per age
for g in "ab":
    write(f"grp_igual_{g}.csv", ages, curve(ages, 50, 0.3, -0.5) + rng.normal(0, 1.5, ages.size))

ages = np.repeat(np.arange(1, 11), 2)  # 20 fish, two per age
write("grp_linf_a.csv", ages, curve(ages, 60, 0.3, -0.5) + rng.normal(0, 1.0, ages.size))
write("grp_linf_b.csv", ages, curve(ages, 45, 0.3, -0.5) + rng.normal(0, 1.0, ages.size))

# Weighted pair: mean length per age with its number of fish.
ages = np.arange(1, 9)
for g, linf, freqs in (("a", 55, [3, 8, 12, 9, 6, 4, 2, 1]), ("b", 48, [2, 6, 10, 11, 7, 3, 2, 2])):
    lengths = curve(ages, linf, 0.32, -0.4) + rng.normal(0, 0.8, ages.size)
    with open(f"tests/data/grp_pond_{g}.csv", "w") as f:
        for a, l, n in zip(ages, lengths, freqs):
            f.write(f"{a},{l:.2f},{n}\n")
