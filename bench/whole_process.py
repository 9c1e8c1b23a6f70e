#!/usr/bin/env python3
"""Whole-process times of nalvi-cli against a small C program on GSL.

Writes 16 382 observations (whole ages 1..15 on a growth curve with noise,
fixed seed) to a temporary file, builds bench/gsl/vb_fit_gsl.c, and runs the
two programs in pairs, alternating which goes first: `nalvi-cli marquardt FILE`
(the fit from 500, 1, 0.1 with its full report) against the GSL fit from the
same start. Prints the medians and the median of the per-pair ratios
nalvi-cli / GSL, in wall-clock and in CPU time (user + system, less disturbed
by other load), then the medians of `nalvi-cli datos FILE` and `--version`
(through hyperfine when it is installed), with their CPU times.

Usage: whole_process.py BUILD_DIR [--pairs N] [--cli NALVI_CLI]
(--cli times another nalvi-cli, e.g. one built before a change.)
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


def write_data(path):
    rng = random.Random(5)
    with open(path, "w") as f:
        for _ in range(OBSERVATIONS):
            t = rng.randint(1, 15)
            length = round((95 * (1 - math.exp(-0.3 * (t + 0.4))) + rng.gauss(0, 4)) * 10) / 10
            f.write(f"{t},{length!r}\n")


def timed(argv):
    """Wall-clock and CPU seconds of one run, output discarded."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"falló: {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime


def paired(a, b, pairs):
    runs = {"a": [], "b": []}
    for i in range(pairs):
        order = [("a", a), ("b", b)] if i % 2 == 0 else [("b", b), ("a", a)]
        for key, argv in order:
            runs[key].append(timed(argv))
    return runs


def median_ms(values):
    return statistics.median(values) * 1000


def hyperfine_median(argv, runs):
    """Median seconds of argv, by hyperfine when installed, else by timed()."""
    if shutil.which("hyperfine"):
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            subprocess.run(["hyperfine", "-N", "--style", "none", "--warmup", "5", "--runs", str(runs),
                            "--export-json", out.name, subprocess.list2cmdline(argv)],
                           check=True, stdout=subprocess.DEVNULL)
            result = json.load(open(out.name))["results"][0]
            return result["median"], f"hyperfine; CPU media {(result['user'] + result['system']) * 1000:.1f} ms"
    timed(argv)
    runs = [timed(argv) for _ in range(runs)]
    cpu = statistics.median(r[1] for r in runs) * 1000
    return statistics.median(r[0] for r in runs), f"posix_spawn; CPU mediana {cpu:.1f} ms"


def build_gsl(build_dir):
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gsl", "vb_fit_gsl.c")
    exe = os.path.join(build_dir, "bench", "vb_fit_gsl")
    os.makedirs(os.path.dirname(exe), exist_ok=True)
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-o", exe, source, "-lgsl", "-lgslcblas", "-lm"], check=True)
    return exe


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[sys.argv.index("--pairs") + 1]) if "--pairs" in sys.argv else 41
    cli = os.path.join(build_dir, "src", "cli", "nalvi-cli")
    if "--cli" in sys.argv:
        cli = os.path.abspath(sys.argv[sys.argv.index("--cli") + 1])
    gsl = build_gsl(build_dir)
    with tempfile.TemporaryDirectory(prefix="nalvi_whole_") as tmp:
        data = os.path.join(tmp, "n16382.csv")
        write_data(data)
        nalvi_argv = [cli, "marquardt", data]
        gsl_argv = [gsl, data]
        fitted = subprocess.run(nalvi_argv, capture_output=True, text=True, check=True).stdout.splitlines()
        print(f"{OBSERVATIONS} observaciones, ajuste desde 500, 1, 0.1")
        print("  nalvi-cli:", " ".join(line.split("\t")[1] for line in fitted if line.split("\t")[0] in
                                       ("L_inf", "k", "t0")), f"({len(fitted)} líneas de salida)")
        print("  GSL:      ", subprocess.run(gsl_argv, capture_output=True, text=True, check=True).stdout.strip())

        runs = paired(nalvi_argv, gsl_argv, pairs)
        for name, index in (("reloj", 0), ("CPU", 1)):
            a = [r[index] for r in runs["a"]]
            b = [r[index] for r in runs["b"]]
            ratio = statistics.median(x / y for x, y in zip(a, b))
            print(f"marquardt, {pairs} pares ({name}): nalvi-cli {median_ms(a):.1f} ms, GSL {median_ms(b):.1f} ms, "
                  f"mediana de nalvi-cli/GSL {ratio:.2f}")

        for argv, label in (([cli, "datos", data], "datos"), ([cli, "--version"], "--version")):
            seconds, tool = hyperfine_median(argv, pairs)
            print(f"nalvi-cli {label}: mediana {seconds * 1000:.1f} ms ({tool})")


if __name__ == "__main__":
    main()
