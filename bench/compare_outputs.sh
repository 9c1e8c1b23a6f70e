#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that a change leaves nalvi-cli's every output bit-identical.
#
#   compare_outputs.sh record NALVI_CLI FOLDER [--quick] [--real-data DIR] [--jobs N]
#       runs NALVI_CLI over every file in tests/data and the real data folder
#       (default ../shared/real-data beside the checkout), with several initial values, weighted
#       and unweighted, every verb with and without its outputs, plus generated
#       cases (fits from random starts and every kind of rejection, fixed seed),
#       the analysis verbs (analisis, sugerir, modelos, comparar, estratos,
#       frecuencias, elefan, powell-wetherall, marcado) on the fixtures and on
#       generated data with ages known to the day,
#       and writes FOLDER/manifest.tsv: per case its exit status and the
#       checksums of standard output, standard error and the output file.
#   compare_outputs.sh compare FOLDER_A FOLDER_B
#       prints the number of cases whose results differ (0 expected), and the
#       first few of them; exit status 1 when there is any.
#
# --quick runs a smoke subset (a few hundred cases); --keep leaves the raw
# outputs in FOLDER/work/o for inspection.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

usage() {
  sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

compare() {
  local a=$1/manifest.tsv b=$2/manifest.tsv
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then echo "falta manifest.tsv" >&2; exit 2; fi
  local differences
  differences=$(diff <(sort "$a") <(sort "$b") | grep -c '^<' || true)
  echo "casos: $(wc -l <"$a") / $(wc -l <"$b")"
  echo "diferencias: $differences"
  if [ "$differences" -ne 0 ] || [ "$(wc -l <"$a")" -ne "$(wc -l <"$b")" ]; then
    diff <(sort "$a") <(sort "$b") | head -20
    exit 1
  fi
}

# One case: its id, then its arguments, tab-separated.
case_line() {
  local IFS=$'\t'
  printf '%s\n' "$*"
}

# The fixed files' cases: every verb, outputs on and off, several starts.
fixed_cases() {
  local quick=$1 f n=0 id cols max m i start w
  shift
  for f in "$@"; do
    id=c$(printf '%03d' $n)
    n=$((n + 1))
    cols=$(awk -F, 'NF { print NF; exit }' "$f")
    # A start above the largest length, for the files where 500 is far off.
    max=$(awk -F, '$2+0 > m { m = $2+0 } END { print int(m * 1.2) + 1 }' "$f")
    case_line "${id}_datos" datos "$f"
    case_line "${id}_mq" marquardt "$f"
    case_line "${id}_mqjb" marquardt "$f" --json --bmp @OUT
    case_line "${id}_fwb" ford-walford "$f" --bmp @OUT
    if [ "$cols" = 3 ]; then case_line "${id}_mqw" marquardt "$f" --ponderado --json; fi
    [ "$quick" = 1 ] && continue
    case_line "${id}_datosj" datos "$f" --json
    case_line "${id}_cva" curva "$f" --linf "$max" --k 0.3 --t0 -0.5 --bmp @OUT
    case_line "${id}_bhl" beverton-holt "$f" --linf "$max" --json
    for m in ford-walford gulland gulland-holt beverton-holt; do
      case_line "${id}_${m}" "$m" "$f"
      case_line "${id}_${m}_jb" "$m" "$f" --json --bmp @OUT
    done
    i=0
    for start in "500 1 0.1" "$max 0.3 0" "$max 0.1 -1" "50 0.05 1" "1000 2 -2"; do
      # shellcheck disable=SC2086  # the start is three words on purpose
      for w in "" $([ "$cols" = 3 ] && echo --ponderado); do
        case_line "${id}_s${i}${w:+w}" marquardt "$f" --iniciales $start $w
        case_line "${id}_s${i}${w:+w}j" marquardt "$f" --iniciales $start $w --json
      done
      i=$((i + 1))
    done
  done
}

# The analysis verbs on the fixed files: the full analysis (with and without a
# seeded bootstrap), the starts, the models' comparison and one other model's
# analysis; then groups, length frequencies and tags on their own fixtures.
analysis_cases() {
  local quick=$1 f n=0 id cols w
  shift
  for f in "$@"; do
    id=a$(printf '%03d' $n)
    n=$((n + 1))
    cols=$(awk -F, 'NF { print NF; exit }' "$f")
    w=""
    [ "$cols" = 3 ] && w=--ponderado
    case_line "${id}_an" analisis "$f" --bootstrap 0 $w
    [ "$quick" = 1 ] && continue
    case_line "${id}_sug" sugerir "$f" --json $w
    case_line "${id}_anj" analisis "$f" --bootstrap 0 --json --csv @OUT
    case_line "${id}_anb" analisis "$f" --bootstrap 100 --semilla 3 --json
    case_line "${id}_mod" modelos "$f" --json $w
    case_line "${id}_modm" modelos "$f" --error multiplicativo --edad 2 --talla 30 --json
    case_line "${id}_gom" analisis "$f" --modelo gompertz --bootstrap 0 --json
  done
  [ "$quick" = 1 ] && return
  for g in linf igual cor pond; do
    case_line "g_${g}" comparar "t/grp_${g}_a.csv" "t/grp_${g}_b.csv" --json
    case_line "g_${g}_log" comparar "t/grp_${g}_a.csv" "t/grp_${g}_b.csv" --modelo logistico --json
    case_line "g_${g}_var" comparar "t/grp_${g}_a.csv" "t/grp_${g}_b.csv" --varianza por-grupo --json
  done
  case_line g_columna estratos t/grp_columna.csv --grupo 3 --json
  case_line g_columna_c comparar t/grp_columna.csv --grupo 3 --json
  for f in t/lfq_*.csv; do
    id=$(basename "$f" .csv)
    case_line "${id}_frec" frecuencias "$f" --json
    case_line "${id}_ele" elefan "$f" --json
    case_line "${id}_eler" elefan "$f" --busqueda recocido --semilla 4 --json
    case_line "${id}_pw" powell-wetherall "$f" --desde 20 --hasta 60 --json
  done
  for f in t/tag_*.csv t/tag_*.tsv; do
    id=$(basename "$f" | tr . _)
    for m in gulland-holt munro fabens grotag; do case_line "${id}_${m}" marcado "$f" --metodo "$m" --json; done
  done
}

# Runs the cases of one list file; appends "id<TAB>status" to its status file.
run_list() {
  local cli=$1 list=$2 status=$3 line id rc
  local -a f args
  while IFS= read -r line; do
    IFS=$'\t' read -r -a f <<<"$line"
    id=${f[0]}
    args=("${f[@]:1}")
    args=("${args[@]//@OUT/o/$id.bmp}")
    rc=0
    "$cli" "${args[@]}" >"o/$id.out" 2>"o/$id.err" </dev/null || rc=$?
    printf '%s\t%s\n' "$id" "$rc" >>"$status"
  done <"$list"
}

record() {
  local cli=$1 out=$2 quick=0 keep=0 jobs=1 real="$root/../shared/real-data"
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --quick) quick=1 ;;
      --keep) keep=1 ;;
      --real-data) real=$2; shift ;;
      --jobs) jobs=$2; shift ;;
      *) usage ;;
    esac
    shift
  done
  cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
  [ -x "$cli" ] || { echo "no es ejecutable: $cli" >&2; exit 2; }
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  rm -rf "$out/work"
  mkdir -p "$out/work/o"
  cd "$out/work"
  # Relative paths, so that messages naming a file read the same in every recording.
  ln -s "$root/tests/data" t
  ln -s "$real" r
  export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

  local count=2000
  [ "$quick" = 1 ] && count=200
  {
    fixed_cases "$quick" t/*.csv r/*.csv
    analysis_cases "$quick" t/nl_*.csv t/mod_*.csv t/data_*.csv t/gc_*.csv r/*.csv
    python3 "$here/gen_cases.py" gen "$count"
  } >cases.tsv

  local start=$SECONDS j
  if [ "$jobs" -le 1 ]; then
    run_list "$cli" cases.tsv status.0
  else
    for ((j = 0; j < jobs; j++)); do
      awk -v n="$jobs" -v j="$j" 'NR % n == j' cases.tsv >"list.$j"
      run_list "$cli" "list.$j" "status.$j" &
    done
    wait
  fi

  # One line per case: id, arguments, status, checksums of the input file,
  # stdout, stderr and the output file ("-" when none was written).
  find o gen t/ r/ -type f -print0 | sort -z | xargs -0 -r sha256sum >sums.txt
  awk -F'\t' -v OFS='\t' '
    FILENAME == "sums.txt" { sum[substr($0, 67)] = substr($0, 1, 16); next }
    FILENAME ~ /^status/ { rc[$1] = $2; next }
    {
      id = $1; args = $2; input = "-"
      for (i = 3; i <= NF; i++) {
        args = args " " $i
        if (input == "-" && ($i in sum)) input = sum[$i]
      }
      if (input == "-" && ($2 in sum)) input = sum[$2]
      bmp = ("o/" id ".bmp" in sum) ? sum["o/" id ".bmp"] : "-"
      print id, args, (id in rc ? rc[id] : "not-run"), input, sum["o/" id ".out"], sum["o/" id ".err"], bmp
    }' sums.txt status.* cases.tsv >"$out/manifest.tsv"

  local cases
  cases=$(wc -l <"$out/manifest.tsv")
  echo "casos: $cases en $((SECONDS - start)) s -> $out/manifest.tsv"
  awk -F'\t' '{ n[$3]++ } END { for (s in n) printf "  estado %s: %d\n", s, n[s] }' "$out/manifest.tsv" | sort
  cd "$out"
  [ "$keep" = 1 ] || rm -rf "$out/work"
}

[ $# -ge 1 ] || usage
case $1 in
  record) [ $# -ge 3 ] || usage; shift; record "$@" ;;
  compare) [ $# -eq 3 ] || usage; compare "$2" "$3" ;;
  *) usage ;;
esac
