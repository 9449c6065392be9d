#!/usr/bin/env bash
# The file view's text search over a 1 GiB log whose last line alone holds the word, as one
# command each, beside grep: a plain search matching case against LC_ALL=C grep -c -F, one
# ignoring case against LC_ALL=C grep -c -i -F, and a regular expression against grep -c -P.
# Both sides read the file from the page cache after the warm-up runs; the search maps it as
# the large-text view does, grep reads it. The plain search of a text this large scans with two
# threads, grep with one: wall time is what the user waits for.
#
# usage: bench/compare-text-search.sh [path/to/text_search_bench]
#   default binary: build/release/bench/text_search_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_TEXT_SEARCH_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed
# at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/text_search_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_TEXT_SEARCH_BENCH_DIR /tmp/tsl-text-search-XXXXXX
"$bench" --make-fixture "$dir"
file="$dir/large.log"

echo "search: offset $("$bench" --find "$file" zebrafish --match-case || true) of $(stat -c %s "$file") bytes"
echo "grep: $(LC_ALL=C grep -c -F zebrafish "$file" || true) line(s)"
compare() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -i -w 2 -r "$runs" "$1" "$2"
  else
    best_of "$runs" "$1" "$2"
  fi
}
compare "$bench --find $file zebrafish --match-case" "env LC_ALL=C grep -c -F zebrafish $file"
compare "$bench --find $file ZebraFish" "env LC_ALL=C grep -c -i -F ZebraFish $file"
compare "$bench --find $file 'zebra\w+\srequest' --regex --match-case" \
  "grep -c -P 'zebra\w+\srequest' $file"
