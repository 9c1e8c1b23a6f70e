#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One table of the benchmarks' results: measure, target, now.

Reads the JSON files that `make bench` writes (--benchmark_format=json with
repetitions and aggregates), takes each benchmark's median and the target its
label names ("objetivo < 5 us"), and prints one line per benchmark; rows that
bench/whole_process.py --json wrote are taken as they are.

Usage: summary.py RESULT.json [RESULT.json ...]
"""
import json
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def readable(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def main():
    rows = []
    for path in sys.argv[1:]:
        with open(path) as f:
            data = json.load(f)
        # Rows already measured elsewhere (bench/whole_process.py --json).
        for row in data.get("filas", []):
            rows.append((row["medida"], row["objetivo"], row["ahora"]))
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name", "median") != "median" or b.get("error_occurred"):
                continue
            name = b.get("run_name", b["name"])
            seconds = b["real_time"] * UNITS[b.get("time_unit", "ns")]
            label = b.get("label", "")
            target = label.split("objetivo", 1)[1].strip() if "objetivo" in label else ""
            extra = ", ".join(f"{k} {v:.4g}" for k, v in b.items()
                              if k not in ("name", "run_name", "run_type", "repetitions", "repetition_index",
                                           "threads", "iterations", "real_time", "cpu_time", "time_unit",
                                           "aggregate_name", "aggregate_unit", "label", "family_index",
                                           "per_family_instance_index", "error_occurred", "error_message")
                              and isinstance(v, (int, float)))
            rows.append((name, target, readable(seconds) + (f" ({extra})" if extra else "")))
    if not rows:
        return
    width = max(len(r[0]) for r in rows)
    target_width = max(10, max(len(r[1]) for r in rows))
    print(f"{'medida':<{width}}  {'objetivo':<{target_width}}  ahora")
    for name, target, now in rows:
        print(f"{name:<{width}}  {target:<{target_width}}  {now}")


if __name__ == "__main__":
    main()
