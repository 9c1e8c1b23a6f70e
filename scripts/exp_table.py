#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the table of src/core/analysis/exponentials.cpp from its definition.

For k = 0..127, H = 2^(k/128) rounded to the nearest double and T the rounding
left over, (2^(k/128) - H) / H, rounded to the nearest double: entry 2k holds
T's bits, entry 2k + 1 H's bits less k << 45 (the exponent the reduction adds
back). Worked out with 300-bit arithmetic (python3-mpmath).
"""
import struct

import mpmath

mpmath.mp.prec = 300


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


values = []
for k in range(128):
    exact = mpmath.mpf(2) ** (mpmath.mpf(k) / 128)
    h = float(exact)
    t = float((exact - mpmath.mpf(h)) / mpmath.mpf(h))
    values += [bits(t), (bits(h) - (k << 45)) % 2**64]
for i in range(0, len(values), 2):
    print(f"    0x{values[i]:016x}, 0x{values[i + 1]:016x},")
