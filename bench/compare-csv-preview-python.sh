#!/usr/bin/env bash
# Prepares a 16 MiB delimited-text file for the table view, whole process against whole
# process: the program's preparation (read, detect the delimiter, parse the first 200,000 rows
# within the column and cell limits, lay out the columns) and Python's csv module reading the
# same file into lists. Two files: a customer list, and 16 MiB of nothing but commas. The goal:
# at most half of Python's time.
#
# usage: bench/compare-csv-preview-python.sh [path/to/csv_preview_bench]
#   default binary: build/release/bench/csv_preview_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# RUNS sets the number of timed runs (default 5).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/csv_preview_bench}"
need_bench "$bench"
runs="${RUNS:-5}"

dir="$(mktemp -d /tmp/tsl-csv-preview-XXXXXX)"
trap 'rm -rf -- "$dir"' EXIT
for kind in list commas; do
  "$bench" --make "$dir/$kind.csv" "$kind"
  echo "$kind.csv: $(stat -c %s "$dir/$kind.csv") bytes; ours: $("$bench" --prepare "$dir/$kind.csv")"
  ours="$bench --prepare $dir/$kind.csv"
  python="python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'))); print(len(rows), 'rows')\" $dir/$kind.csv"
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" "$ours" "$python"
  else
    best_of "$runs" "$ours" "$python"
  fi
done
