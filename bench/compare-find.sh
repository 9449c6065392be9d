#!/usr/bin/env bash
# Lists one 100,000-entry directory with the program's enumeration and with
#   find DIR -maxdepth 1 -printf '%s %T@ %y %m %n\n'
# and shows both times side by side. The goal is parity: at most 1.3 times find's time.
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
cleanup() {
  if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT
export TSL_ENUM_BENCH_DIR="$dir"

echo "making the directory $dir (100,000 entries) ..."
"$bench" --make-fixture

# Both listings must describe the same entries before their times mean anything.
find_lines=$(find "$dir" -maxdepth 1 -mindepth 1 -printf '%s %T@ %y %m %n\n' | wc -l)
our_lines=$("$bench" --print "$dir" | wc -l)
echo "entries: find $find_lines, enumerate_bench $our_lines"
if [ "$find_lines" != "$our_lines" ]; then
  echo "the two listings differ in length" >&2
  exit 1
fi

find_cmd="find '$dir' -maxdepth 1 -printf '%s %T@ %y %m %n\n'"
our_cmd="'$bench' --print '$dir'"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" "$find_cmd" "$our_cmd"
else
  echo "hyperfine is missing: one timed run of each"
  time (eval "$find_cmd" >/dev/null)
  time (eval "$our_cmd" >/dev/null)
fi

echo
echo "in-process figures (Google Benchmark):"
"$bench" --benchmark_filter='BM_DirReaderWithStatus|BM_ReadFileFactsPerEntry'
