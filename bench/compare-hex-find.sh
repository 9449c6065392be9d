#!/usr/bin/env bash
# Finds a 4-byte text placed in the last bytes of a 2 GB file with the hex view's byte search
# (the scan its background job runs, over the mapped file) and with grep -F, side by side.
# The goal: at most 1.0 times grep's time, and a peak memory that does not grow with the file
# (the search hands back the mapped pages it has passed). Both read the file from the page
# cache after the warm-up runs.
#
# usage: bench/compare-hex-find.sh [path/to/hex_view_bench]
#   default binary: build/release/bench/hex_view_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_HEX_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/hex_view_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_HEX_BENCH_DIR /tmp/tsl-hex-find-XXXXXX
"$bench" --make-fixture "$dir"
file="$dir/text.bin"
needle='Q7#z'

echo "hex search: offset $("$bench" --find "$file" "$needle" || true) of $(stat -c %s "$file") bytes"
echo "grep: $(LC_ALL=C grep -c -aF "$needle" "$file" || true) line(s)"
for cmd in "$bench --find $file $needle" "env LC_ALL=C grep -c -aF $needle $file"; do
  echo "peak $(/usr/bin/time -f %M $cmd 2>&1 >/dev/null | tail -1) KiB: $cmd"
done
if command -v hyperfine >/dev/null; then
  hyperfine -N -i -w 2 -r "$runs" "$bench --find $file $needle" \
    "env LC_ALL=C grep -c -aF $needle $file"
else
  best_of "$runs" "$bench --find $file '$needle'" "LC_ALL=C grep -c -aF '$needle' $file"
fi
