#!/usr/bin/env bash
# Times the file view's background work as whole commands beside the usual tools: the viewer
# window's listing of a 100,000-entry ZIP beside bsdtar -tvf, and a folder card's totals of
# 20,000 files beside du -sb (apparent sizes; the folder holds no deeper files, so both count
# the same bytes, du adding the folder's own entries).
#
# usage: bench/compare-preview-listing.sh [path/to/preview_listing_bench]
#   default binary: build/release/bench/preview_listing_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_PREVIEW_BENCH_DIR picks the folder of the fixtures (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/preview_listing_bench}"
need_bench "$bench"
need_bsdtar
runs="${RUNS:-10}"

use_fixture_dir TSL_PREVIEW_BENCH_DIR /tmp/tsl-preview-compare-XXXXXX

echo "making the fixtures in $dir ..."
{ read -r zip; read -r folder; } < <("$bench" --make-fixture)

echo
echo "== listing $(basename "$zip")"
theirs=$(bsdtar -tvf "$zip" | wc -l)
ours=$("$bench" --list "$zip" | wc -l)
echo "entries: bsdtar $theirs, preview_listing_bench $ours"
if [ "$theirs" != "$ours" ]; then
  echo "the two listings differ in length" >&2
  exit 1
fi
commands=("bsdtar -tvf '$zip'" "'$bench' --list '$zip'")
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" "${commands[@]}"
else
  best_of "$runs" "${commands[@]}"
fi

echo
echo "== totals of $(basename "$folder")"
echo "du -sbS, less the folder's own entry: $(( $(du -sbS "$folder" | cut -f1) - $(stat -c %s "$folder") ))"
echo "preview_listing_bench: $("$bench" --totals "$folder")"
commands=("du -sb '$folder'" "'$bench' --totals '$folder'")
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" "${commands[@]}"
else
  best_of "$runs" "${commands[@]}"
fi
