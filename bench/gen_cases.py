#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Generated cases for compare_outputs.sh: data files and nalvi-cli command lines.

Writes the data files into DIR and prints one case per line on standard output:
an id, then the arguments, separated by tabs. "@OUT" stands for the case's
output file. The same seed gives the same files and lines, so two recordings
made with different binaries run exactly the same cases.

Usage: gen_cases.py DIR COUNT [SEED]
"""
import os
import random
import sys

LINEAR = ["ford-walford", "gulland", "gulland-holt", "beverton-holt"]


def num(rng, x):
    """A number as a data file might hold it: shortest text, or a few decimals."""
    style = rng.random()
    if style < 0.5:
        return repr(float(x))
    if style < 0.8:
        return f"{x:.{rng.randint(0, 3)}f}"
    if style < 0.9:
        return f"{x:.6e}"
    return str(round(x))


def growth_rows(rng, rows, columns):
    linf = rng.uniform(20, 1200)
    k = rng.uniform(0.05, 1.5)
    t0 = rng.uniform(-2, 1)
    whole = rng.random() < 0.6
    max_age = rng.choice([5, 10, 20, 40])
    noise = rng.choice([0.0, 0.01, 0.05, 0.1]) * linf
    out = []
    for _ in range(rows):
        t = rng.randint(0, max_age) if whole else round(rng.uniform(0, max_age), rng.randint(1, 3))
        length = linf * (1 - pow(2.718281828459045, -k * (t - t0))) + rng.gauss(0, noise)
        row = [num(rng, t), num(rng, length)]
        if columns == 3:
            row.append(str(rng.choice([0, 1, 1, 2, 3, 5, 10, 50, 1000])))
        out.append(row)
    return out, (linf, k, t0)


def text_of(rng, rows):
    """Rows as file text, with the layouts the reader accepts."""
    style = rng.random()
    if style < 0.7:
        lines = [",".join(r) for r in rows]
    elif style < 0.85:
        lines = [f for r in rows for f in r]  # one field per line
    else:
        lines = [", ".join(f" {f} " for f in r) for r in rows]
    end = "\r\n" if rng.random() < 0.2 else "\n"
    text = end.join(lines)
    if rng.random() < 0.8:
        text += end
    if rng.random() < 0.05:
        text = "\ufeff" + text
    return text


def start(rng, truth):
    """Initial values: none (the defaults), near the truth, or far and odd."""
    linf, k, t0 = truth
    kind = rng.random()
    if kind < 0.35:
        return []
    if kind < 0.75:
        vals = [linf * rng.uniform(0.3, 3), k * rng.uniform(0.2, 5), t0 + rng.uniform(-3, 3)]
    else:
        pool = [0, 1e-8, -1, 1e6, 1e12, -50, 0.5, 5, 100, 1e-3, -0.2, 30]
        vals = [rng.choice(pool) for _ in range(3)]
    texts = [repr(v) if rng.random() < 0.8 else f"{v:.3f}".replace(".", ",") for v in vals]
    return ["--iniciales"] + texts


# Files the reader or the checks refuse, one of each kind (a few need the
# random source).
REJECTED = {
    "empty": "",
    "blank_lines": "\n\n\n",
    "not_number": "1,10\n2,abc\n3,30\n",
    "comma_decimal": "1,10\n2;20,5\n3,30\n",
    "out_of_range": "1,10\n2,1e400\n3,30\n4,40\n",
    "odd_fields": "1\n2\n3\n4\n5\n",
    "too_long": "1,10\n2," + "1" * 1100 + "\n3,30\n",
    "too_few": lambda rng: rng.choice(["1,10\n", "1,10\n2,20\n", "5\n7\n"]),
    "too_many_fields": "".join(f"{i % 20},{i % 97}\n" for i in range(16384)),
    "same_age": lambda rng: "".join(f"3,{rng.randint(10, 50)}\n" for _ in range(rng.randint(3, 12))),
    "exp_overflow": "".join(f"{a},{10 * a}\n" for a in (1, 2, 500, 900, 1000)),
    "negative_freq": "1,10,3\n2,20,-4\n3,30,2\n4,35,1\n",
    "blank_freq": "1,10,3\n2,20,\n3,30,2\n4,35,1\n",
    "zero_freq": "1,10,0\n2,20,0\n3,30,0\n4,35,0\n",
    "huge_freq": "1,10,3\n2,20,1e16\n3,30,2\n4,35,1\n",
    "blank_fields": "1,10\n\n3,30\n4,\n5,45\n6,50\n",
    "quoted": '"1","10"\n" 2 ","20"\n3,"30"\n4,35\n',
    "inner_blank": "1,10\n2,2 0\n3,30\n4,35\n",
    "decreasing": "".join(f"{a},{100 - 7 * a}\n" for a in range(1, 9)),
    "constant": "".join(f"{a},42\n" for a in range(1, 9)),
}

# Command lines that are wrong in themselves (exit status 2) or name no file.
USAGE = [["marquardta", "F"], ["marquardt"], ["marquardt", "F", "--iniciales", "1", "2"],
         ["marquardt", "F", "--nada"], ["datos", "F", "G"], ["curva", "F", "--linf", "1"],
         ["beverton-holt", "F", "--linf"], ["gulland", "F", "--bmp", "@OUT", "--bmp", "@OUT"],
         [], ["--help"], ["--version"], ["datos", "no/existe.csv"],
         ["ford-walford", "F", "--ponderado"]]


def command(rng, path, columns, truth):
    verb = rng.random()
    if verb < 0.7:
        args = ["marquardt", path] + start(rng, truth)
        if columns == 3 and rng.random() < 0.6:
            args.append("--ponderado")
    elif verb < 0.9:
        args = [rng.choice(LINEAR), path]
        if args[0] == "beverton-holt" and rng.random() < 0.5:
            args += ["--linf", repr(truth[0] * rng.uniform(0.5, 2))]
    elif verb < 0.95:
        return ["curva", path, "--linf", repr(truth[0]), "--k", repr(truth[1]), "--t0", repr(truth[2]),
                "--bmp", "@OUT"]
    else:
        args = ["datos", path]
    if rng.random() < 0.4:
        args.append("--json")
    if args[0] != "datos" and rng.random() < 0.03:
        args += ["--bmp", "@OUT"]
    return args


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261217)
    os.makedirs(folder, exist_ok=True)
    cases = []

    def write(name, text):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return path

    for kind, text in REJECTED.items():
        path = write(f"r_{kind}.csv", text(rng) if callable(text) else text)
        for verb in ["datos", "marquardt", "ford-walford", "beverton-holt"]:
            cases.append([verb, path])
        cases.append(["marquardt", path, "--ponderado", "--json"])
        cases.append(["marquardt", path, "--iniciales", "0", "0", "0"])
        cases.append(["gulland-holt", path, "--bmp", "@OUT"])
    sample = write("u_sample.csv", "1,10\n2,20\n3,26\n4,30\n5,32\n")
    for args in USAGE:
        cases.append([sample if a == "F" else a for a in args])

    for i in range(max(0, count - len(cases))):
        columns = 3 if rng.random() < 0.35 else 2
        rows = rng.choice([3, 4, 5, 8, 12, 20, 40, 80]) if rng.random() < 0.9 else rng.randint(100, 3000)
        data, truth = growth_rows(rng, rows, columns)
        path = write(f"g_{i:05d}.csv", text_of(rng, data))
        cases.append(command(rng, path, columns, truth))

    # The analysis verbs on ages known to the day (most of them distinct), from
    # their own generator so that the cases above stay as they were.
    frng = random.Random(rng.random())
    for i in range(count // 10):
        rows = frng.choice([6, 12, 40, 200, 1000])
        days = [frng.randint(30, 15 * 365) for _ in range(rows)]
        linf, k, t0 = frng.uniform(30, 900), frng.uniform(0.08, 1.2), frng.uniform(-1.5, 0.3)
        noise = frng.choice([0.01, 0.04, 0.1]) * linf
        data = []
        for d in days:
            t = round(d / 365.25, 4)
            data.append([repr(t), f"{linf * (1 - pow(2.718281828459045, -k * (t - t0))) + frng.gauss(0, noise):.1f}"])
        path = write(f"d_{i:05d}.csv", "".join(",".join(r) + "\n" for r in data))
        pick = frng.random()
        if pick < 0.4:
            args = ["analisis", path, "--bootstrap", frng.choice(["0", "0", "50"]), "--semilla", "7"]
        elif pick < 0.6:
            args = ["modelos", path, "--modelos", frng.choice(["vb,gompertz,logistico,richards", "vb,vb-l0,francis",
                                                              "vb,estacional"])]
        elif pick < 0.7:
            args = ["analisis", path, "--modelo", frng.choice(["vb-l0", "francis", "logistico", "richards"]),
                    "--bootstrap", "0"]
        elif pick < 0.8:
            args = ["sugerir", path]
        elif pick < 0.9 and i > 0:
            args = ["comparar", path, os.path.join(folder, f"d_{i - 1:05d}.csv")]
        else:
            args = ["marquardt", path] + start(frng, (linf, k, t0))
        if frng.random() < 0.5:
            args.append("--json")
        cases.append(args)

    for n, args in enumerate(cases):
        print("\t".join([f"gen{n:05d}"] + args))


if __name__ == "__main__":
    main()
