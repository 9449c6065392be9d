#!/usr/bin/env bash
# Lists one 100,000-entry directory with the program's enumeration and with
#   find DIR -mindepth 1 -maxdepth 1 -printf '%f %s %T@ %y %m %n\n'
# checks that both write the same lines, and shows both times side by side in one hyperfine
# run, then the medians of wall time, processor time and peak memory of PAIRS (default 7)
# alternating runs of each (0: none). The goal is parity: at most 1.3 times find's time.
#
# usage: bench/compare-find.sh [path/to/enumerate_bench]
#   default binary: build/release/bench/enumerate_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_ENUM_BENCH_DIR picks the directory (default: a fresh one under /tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/enumerate_bench}"
need_bench "$bench"
runs="${RUNS:-10}"

dir="${TSL_ENUM_BENCH_DIR:-}"
made_here=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /tmp/tsl-enum-compare-XXXXXX)"
  made_here=1
fi
out="$(mktemp -d /tmp/tsl-enum-outputs-XXXXXX)"
cleanup() {
  rm -rf -- "$out"
  if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT
export TSL_ENUM_BENCH_DIR="$dir"

echo "making the directory $dir (100,000 entries) ..."
"$bench" --make-fixture

# Both listings must say the same about every entry before their times mean anything. find
# visits a large directory in inode order and the enumeration in the directory's own order,
# so the lines are compared sorted; each starts with the entry's name.
format='%f %s %T@ %y %m %n\n'
find "$dir" -mindepth 1 -maxdepth 1 -printf "$format" | LC_ALL=C sort >"$out/find"
"$bench" --print "$dir" | LC_ALL=C sort >"$out/enumerate"
echo "entries: find $(wc -l <"$out/find"), enumerate_bench $(wc -l <"$out/enumerate")"
if ! cmp -s "$out/find" "$out/enumerate"; then
  echo "the two listings differ (find <, enumerate_bench >):" >&2
  diff "$out/find" "$out/enumerate" | head -20 >&2
  exit 1
fi
echo "the listings are equal line for line"

find_cmd="find '$dir' -mindepth 1 -maxdepth 1 -printf '$format'"
our_cmd="'$bench' --print '$dir'"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" "$find_cmd" "$our_cmd"
else
  echo "hyperfine is missing: one timed run of each"
  time (eval "$find_cmd" >/dev/null)
  time (eval "$our_cmd" >/dev/null)
fi

if [ "${PAIRS:-7}" -gt 0 ]; then
  echo
  compare_pairs "${PAIRS:-7}" "" "find -printf" "$find_cmd" "enumerate_bench --print" "$our_cmd"
fi

echo
echo "in-process figures (Google Benchmark):"
"$bench" --benchmark_filter='BM_DirReaderWithStatus|BM_ReadFileFactsPerEntry'
