#!/usr/bin/env bash
# Parses one 100 MB delimited-text file into rows of cells, whole process against whole
# process: the program's parser (read, detect the delimiter, parse, lay out the columns) and
# Python's csv module (read and parse into lists). The goal: ours faster.
#
# usage: bench/compare-csv-python.sh [path/to/csv_bench]
#   default binary: build/release/bench/csv_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# RUNS sets the number of timed runs (default 5).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/csv_bench}"
need_bench "$bench"
runs="${RUNS:-5}"

dir="$(mktemp -d /tmp/tsl-csv-compare-XXXXXX)"
trap 'rm -rf -- "$dir"' EXIT
"$bench" --make "$dir/table.csv" 100
echo "file: $(stat -c %s "$dir/table.csv") bytes"

ours="$bench --parse $dir/table.csv"
python="python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'))); print(len(rows), 'rows')\" $dir/table.csv"
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" "$ours" "$python"
else
  best_of "$runs" "$ours" "$python"
fi
