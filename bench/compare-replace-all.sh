#!/usr/bin/env bash
# Replaces every semicolon of a 32 MiB source file by a comma with the editor's Replace All
# engine (read, replace, write beside the file, rename) and with sed -i, checks that both give
# the same bytes, then shows both times side by side. The goal: at most 1.0 times sed's time.
# The time the editor's control adds is measured by the benchmark binary itself (run it under
# xvfb-run: BM_ControlReplaceAllSemicolons).
#
# usage: bench/compare-replace-all.sh [path/to/text_replace_bench]
#   default binary: build/release/bench/text_replace_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_REPLACE_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at
# the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/text_replace_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_REPLACE_BENCH_DIR /tmp/tsl-replace-all-XXXXXX
"$bench" --make-fixture "$dir"
source="$dir/source.c" ours="$dir/ours.c" theirs="$dir/theirs.c"

cp "$source" "$ours"
cp "$source" "$theirs"
"$bench" --replace-all "$ours" ';' ','
LC_ALL=C sed -i 's/;/,/g' "$theirs"
cmp "$ours" "$theirs"
"$bench" --replace-all "$ours" ',' ';' --regex
LC_ALL=C sed -i -E 's/,/;/g' "$theirs"
cmp "$ours" "$theirs"
echo "the engine and sed give the same bytes ($(tr -cd ';' <"$source" | wc -c) replacements)"

prepare="sh -c 'cp $source $ours && cp $source $theirs'"
if command -v hyperfine >/dev/null; then
  hyperfine -N -w 2 -r "$runs" --prepare "$prepare" \
    "$bench --replace-all $ours ';' ','" "$bench --replace-all $ours ';' ',' --regex" \
    "env LC_ALL=C sed -i 's/;/,/g' $theirs"
else
  cp "$source" "$ours"
  cp "$source" "$theirs"
  best_of "$runs" "$bench --replace-all $ours ';' ','" "LC_ALL=C sed -i 's/;/,/g' $theirs"
fi
