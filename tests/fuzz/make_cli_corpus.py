#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed inputs of fuzz_cli into corpus_cli/: a command line, a
newline, the data file (two files split at a byte 0x1E). Run it from this
folder with the real data folder as its argument:

    python3 make_cli_corpus.py ../../../shared/real-data

Each seed names its verb, so the seeds keep their meaning when verbs are
added to nalvi-cli's table."""
import os
import sys

real = sys.argv[1] if len(sys.argv) > 1 else "real-data"
here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus_cli")
data = os.path.join(here, "..", "data")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def seed(name, line, *files):
    with open(os.path.join(out, name), "wb") as f:
        f.write(line.encode() + b"\n" + b"\x1e".join(files))


perca = read(os.path.join(data, "nl_perca.csv"))
worked = read(os.path.join(data, "lin_worked.csv"))
grp_a = read(os.path.join(data, "grp_igual_a.csv"))
grp_b = read(os.path.join(data, "grp_igual_b.csv"))

# A spreadsheet export: byte-order mark, header, ';', decimal comma, CRLF,
# an extra column, a blank length and an NA.
hoja = ("\ufeffId;Edad;Talla (cm);N\r\n1;1;24,3;3\r\n2;2;33,0;5\r\n3;3;;2\r\n"
        "4;4;45,1;4\r\n5;NA;47,0;1\r\n6;5;49,8;2\r\n7;6;52,2;1\r\n").encode("utf-8")

# The real data under every verb that reads one file, each with its usual options.
real_files = sorted(f for f in os.listdir(real) if f.endswith(".csv"))
for i, f in enumerate(real_files):
    body = read(os.path.join(real, f))
    stem = f[:-4]
    lines = [
        "datos --json",
        "analisis --bootstrap=10 --json --png=a.png --svg=a.svg --csv=a.csv",
        "marquardt --bmp=m.bmp --csv=m.csv",
        "sugerir --json",
        "ford-walford --json --png=f.png",
    ]
    if stem.endswith("_agg"):
        # Means per age fitted unweighted profile far out: seconds under the
        # sanitizers, so only the weighted analysis here.
        lines[1] = "analisis --ponderado --bootstrap=2 --csv-excel=a.csv --svg=a.svg"
        lines.append("marquardt --ponderado --json")
    if stem.endswith("_hoja"):
        lines = ["datos --separador=punto-y-coma --decimal=coma --encabezado=1 --columnas=4,5",
                 "analisis --columnas=4,5 --separador=punto-y-coma --bootstrap=0 --json",
                 "importar --salida=nuevo.txt"]
    for j, line in enumerate(lines):
        seed(f"real_{stem}_{j}", line, body)

seed("hoja_datos", "datos --json", hoja)
seed("hoja_importar", "importar --separador=punto-y-coma --decimal=coma --encabezado=1 --columnas=2,3,4 --salida=n.txt", hoja)
seed("hoja_analisis", "analisis --columnas=2,3,4 --ponderado --bootstrap=0 --csv=a.csv", hoja)
seed("hoja_marquardt", "marquardt --codificacion=latin-1 --columnas=2,3", hoja)

# Every verb of the table with its outputs.
seed("verbo_curva", "curva --linf=60 --k=0.3 --t0=0 --png=c.png --svg=c.svg --escala=2", perca)
seed("verbo_beverton", "beverton-holt --linf=100 --json --csv=b.csv --svg=b.svg", worked)
seed("verbo_gulland", "gulland --json --bmp=g.bmp --csv-excel=g.csv", worked)
seed("verbo_gulland_holt", "gulland-holt --csv=g.csv --png=g.png", worked)
seed("verbo_comparar", "comparar --json --csv=c.csv --png=c.png --svg=c.svg", grp_a, grp_b)
seed("verbo_comparar_pond", "comparar --ponderado --nivel=0.9 --csv-excel=c.csv",
     read(os.path.join(data, "grp_pond_a.csv")), read(os.path.join(data, "grp_pond_b.csv")))
seed("verbo_marquardt_iniciales", "marquardt --iniciales=40/0.3/-1 --json --svg=m.svg", perca)
seed("verbo_analisis_iniciales", "analisis --iniciales=40/0.3/-1 --nivel=0.9 --semilla=7 --bootstrap=5", perca)
seed("verbo_ayuda", "analisis --help", perca)

# Reproducers of past faults: axes beyond 2^53, a failing output after a
# written one, a bootstrap beyond the limit, a level too close to 1, UTF-16,
# frequencies below 1, one name for two outputs.
big = b"1152921504606846976,10\n1152921504606847232,20\n1152921504606847488,30\n1152921504606847744,35\n"
# (A comparison with these ages takes seconds under the sanitizers: the
# axis itself is tested in plot_render_test.)
seed("fallo_eje_analisis", "analisis --png=a.png --bootstrap=0", big.replace(b"11529", b"-11529"))
seed("fallo_salida", "analisis --bootstrap=0 --csv=a.csv --png=!a.png", perca)
seed("fallo_bootstrap", "analisis --bootstrap=100001", perca)
seed("fallo_nivel", "analisis --bootstrap=0 --nivel=0.9999999999999999", perca)
seed("fallo_nivel_comparar", "comparar --nivel=0.9999999999999999", grp_a, grp_b)
seed("fallo_utf16", "marquardt", "1,10\r\n2,20\r\n3,25\r\n4,28\r\n".encode("utf-16"))
seed("fallo_frecuencias", "analisis --ponderado --bootstrap=0", b"1,10,0.5\n2,20,0.5\n3,25,0\n4,28,0.9\n")
seed("fallo_frecuencias_marquardt", "marquardt --ponderado", b"1,10,0.5\n2,20,0.5\n3,25,0\n4,28,0.9\n")
seed("fallo_mismo_nombre", "analisis --csv=a.csv --png=a.csv", perca)
seed("fallo_infinito", "sugerir --json", read(os.path.join(real, "europerch_tj.csv")) + b"9,1.75e308\n")
seed("fallo_cabecera_letra", "datos --separador=coma --json", b"1,1O\n2,20\n3,25\n4,28\n")

# The spreadsheet export read through the import options by every verb; the
# options a verb does not take are refused as a wrong command line, which is
# a path too.
imports = "--separador=punto-y-coma --decimal=coma --encabezado=1 --columnas=2,3,4 --codificacion=utf-8"
outputs = "--bmp=s.bmp --png=s.png --escala=4 --svg=s.svg --csv=s.csv --csv-excel=e.csv --json"
for verb in ["datos", "ford-walford", "gulland", "gulland-holt", "beverton-holt", "marquardt", "sugerir",
             "analisis --bootstrap=0", "importar", "curva --linf=60 --k=0.3 --t0=0"]:
    name = verb.split()[0]
    seed(f"importador_{name}", f"{verb} {imports}", hoja)
    seed(f"salidas_{name}", f"{verb} {outputs}", worked if name != "analisis" else perca)
seed("importador_comparar", f"comparar {imports} --escala=2 --png=c.png", hoja, hoja)
