#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process times of nalvi-cli on realistic data, with one table at the end.

The main data are ages known to the day (capture date minus birth date, in
years: fractional, most of them distinct), 16 382 observations on a growth
curve with noise, fixed seed; whole ages 1..15 are the second case. Times, in
pairs where a reference program takes part (alternating which goes first):

- `nalvi-cli marquardt FILE` against a small C program on GSL fitting the same
  model from the same start (bench/gsl/vb_fit_gsl.c), and against the floor: the
  same fit and report in bare C (bench/floor/vb_fit_floor.c), which prints the
  very text nalvi-cli prints, so what lies between them is nalvi-cli's overhead;
- `nalvi-cli analisis FILE --bootstrap 0`, and with `--bootstrap 1000`;
- `nalvi-cli comparar A B` on two groups of 8 191 observations;
- `nalvi-cli datos` and `analisis` on 10^6 rows (and 10^7 with --grande), and
  the analysis's peak memory per observation on 10^6 rows;
- `nalvi-cli datos FILE` and `--version`.

Prints each measure's median with its target, as one table: measure, target, now.

Usage: whole_process.py BUILD_DIR [--pairs N] [--cli NALVI_CLI] [--grande] [--json OUT]
(--cli times another nalvi-cli, e.g. one built before a change; --json writes the
rows to OUT for bench/summary.py instead of printing the table.)
"""
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

OBSERVATIONS = 16382


def write_data(path, n, fractional=True, seed=5, linf=95.0, k=0.3, t0=-0.4):
    """n observations on a von Bertalanffy curve with noise. Fractional ages are
    whole days between birth and capture over 25 years, as decimal years."""
    rng = random.Random(seed)
    with open(path, "w") as f:
        for _ in range(n):
            if fractional:
                t = round(rng.randint(30, 25 * 365) / 365.25, 4)
            else:
                t = rng.randint(1, 15)
            length = round((linf * (1 - math.exp(-k * (t - t0))) + rng.gauss(0, 4)) * 10) / 10
            f.write(f"{t!r},{max(length, 0.1)!r}\n")


def run(argv):
    """Wall-clock and CPU seconds and peak resident bytes of one run, output discarded."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"falló: {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def timed(argv):
    """Wall-clock and CPU seconds of one run, output discarded."""
    return run(argv)[:2]


def paired(a, b, pairs):
    runs = {"a": [], "b": []}
    for i in range(pairs):
        order = [("a", a), ("b", b)] if i % 2 == 0 else [("b", b), ("a", a)]
        for key, argv in order:
            runs[key].append(timed(argv))
    return runs


def median_ms(values):
    return statistics.median(values) * 1000


def median_run(argv, runs):
    """Median wall and CPU milliseconds of argv, by hyperfine when installed."""
    if shutil.which("hyperfine") and runs >= 3:
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "2", "--runs", str(runs),
                            "--export-json", out.name, subprocess.list2cmdline(argv)],
                           check=True, stdout=subprocess.DEVNULL)
            result = json.load(open(out.name))["results"][0]
            return result["median"] * 1000, (result["user"] + result["system"]) * 1000
    timed(argv)
    measured = [timed(argv) for _ in range(runs)]
    return median_ms(r[0] for r in measured), median_ms(r[1] for r in measured)


def build_c(build_dir, folder, name, libraries):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), folder, name + ".c")
    exe = os.path.join(build_dir, "bench", name)
    os.makedirs(os.path.dirname(exe), exist_ok=True)
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-ffp-contract=off", "-o", exe, source] + libraries, check=True)
    return exe


def build_gsl(build_dir):
    return build_c(build_dir, "gsl", "vb_fit_gsl", ["-lgsl", "-lgslcblas", "-lm"])


def build_floor(build_dir):
    return build_c(build_dir, "floor", "vb_fit_floor", ["-lm"])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[sys.argv.index("--pairs") + 1]) if "--pairs" in sys.argv else 21
    cli = os.path.join(build_dir, "src", "cli", "nalvi-cli")
    if "--cli" in sys.argv:
        cli = os.path.abspath(sys.argv[sys.argv.index("--cli") + 1])
    gsl = build_gsl(build_dir)
    floor = build_floor(build_dir)
    table = []  # (measure, target, now)
    with tempfile.TemporaryDirectory(prefix="nalvi_whole_") as tmp:
        frac = os.path.join(tmp, "n16382_dias.csv")
        whole = os.path.join(tmp, "n16382_enteras.csv")
        write_data(frac, OBSERVATIONS)
        write_data(whole, OBSERVATIONS, fractional=False)
        group_a = os.path.join(tmp, "a8191.csv")
        group_b = os.path.join(tmp, "b8191.csv")
        write_data(group_a, 8191, seed=11)
        write_data(group_b, 8191, seed=12, linf=90.0, k=0.33)

        for reference, name, same_text in ((gsl, "GSL", False), (floor, "suelo C", True)):
            for data, label in ((frac, "edades al día"), (whole, "edades enteras")):
                if same_text:
                    # The floor prints what nalvi-cli prints: checked once, before timing.
                    texts = [subprocess.run(argv, check=True, capture_output=True).stdout
                             for argv in ([cli, "marquardt", data], [reference, data])]
                    if texts[0] != texts[1]:
                        sys.exit(f"{name} no imprime lo mismo que nalvi-cli con {label}")
                runs = paired([cli, "marquardt", data], [reference, data], pairs)
                a = [r[1] for r in runs["a"]]
                b = [r[1] for r in runs["b"]]
                ratio = statistics.median(x / y for x, y in zip(a, b))
                print(f"marquardt {label}: nalvi-cli {median_ms(a):.1f} ms CPU, {name} {median_ms(b):.1f} ms CPU")
                table.append((f"marquardt / {name}, 16 382 obs., {label} (CPU)", "≤ 1.2", f"{ratio:.2f}"))

        for argv, label, target in (
                ([cli, "analisis", frac, "--bootstrap", "0"], "analisis, 16 382 obs., edades al día", "< 50 ms"),
                ([cli, "analisis", whole, "--bootstrap", "0"], "analisis, 16 382 obs., edades enteras", ""),
                ([cli, "analisis", frac, "--bootstrap", "1000"], "analisis con bootstrap 1000, edades al día",
                 "< 1 s"),
                ([cli, "comparar", group_a, group_b], "comparar, 2 × 8 191 obs., edades al día", "< 50 ms"),
                ([cli, "datos", frac], "datos, 16 382 obs.", "< 8 ms"),
                # What the drawing probe buys: a linear verb without loading the drawing module.
                ([cli, "ford-walford", frac], "ford-walford, 16 382 obs., sin gráfico (sonda)", ""),
                ([cli, "ford-walford", frac, "--bmp", os.path.join(tmp, "fw.bmp")],
                 "ford-walford, 16 382 obs., con --bmp (módulo de dibujo)", ""),
                ([cli, "--version"], "--version", "< 4 ms")):
            wall, cpu = median_run(argv, max(3, pairs // 3))
            table.append((label, target, f"{wall:.1f} ms (CPU {cpu:.1f} ms)"))

        sizes = [1_000_000] + ([10_000_000] if "--grande" in sys.argv else [])
        for n in sizes:
            big = os.path.join(tmp, f"n{n}.csv")
            write_data(big, n, seed=7)
            wall, cpu = median_run([cli, "datos", big], 3)
            if n == 1_000_000:
                table.append(("datos, 10^6 filas", "< 0.5 s", f"{wall:.0f} ms (CPU {cpu:.0f} ms)"))
            wall, cpu = median_run([cli, "analisis", big, "--bootstrap", "0"], 3)
            table.append((f"analisis, 10^{round(math.log10(n))} filas, edades al día",
                          "< 2 s" if n == 1_000_000 else "< 20 s", f"{wall:.0f} ms (CPU {cpu:.0f} ms)"))
            if n == 1_000_000:
                held = run([cli, "analisis", big, "--bootstrap", "0"])[2] / n
                table.append(("memoria de analisis, 10^6 filas (pico por observación)", "≤ 100 B", f"{held:.0f} B"))
            os.remove(big)

    if "--json" in sys.argv:
        # For bench/summary.py, which puts these rows in the one table of `make bench`.
        with open(sys.argv[sys.argv.index("--json") + 1], "w") as f:
            json.dump({"filas": [{"medida": m, "objetivo": t, "ahora": n} for m, t, n in table]}, f,
                      ensure_ascii=False, indent=1)
        return
    width = max(len(m) for m, _, _ in table)
    print()
    print(f"{'medida':<{width}}  {'objetivo':<9}  ahora")
    for measure, target, now in table:
        print(f"{measure:<{width}}  {target:<9}  {now}")


if __name__ == "__main__":
    main()
