#!/usr/bin/env bash
# Opens and indexes a 100,000-entry ZIP and a 100,000-entry tar.gz with the program's archive
# model and lists the same files with bsdtar -tvf, and shows the times side by side. The goal
# is at most 1.2 times bsdtar's time.
#
# usage: bench/compare-bsdtar.sh [path/to/archive_bench]
#   default binary: build/release/bench/archive_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_ARCHIVE_BENCH_DIR picks the folder of the archives (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/release/bench/archive_bench}"
if [ ! -x "$bench" ]; then
  echo "no benchmark binary at $bench" >&2
  exit 2
fi
if ! command -v bsdtar >/dev/null; then
  echo "bsdtar is missing (Debian package libarchive-tools)" >&2
  exit 2
fi
runs="${RUNS:-10}"

dir="${TSL_ARCHIVE_BENCH_DIR:-}"
made_here=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /tmp/tsl-archive-compare-XXXXXX)"
  made_here=1
fi
cleanup() {
  if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT
export TSL_ARCHIVE_BENCH_DIR="$dir"

echo "making the archives in $dir (100,000 entries each) ..."
"$bench" --make-fixture >/dev/null

for file in "$dir/bench-100k.zip" "$dir/bench-100k.tar.gz"; do
  echo
  echo "== $(basename "$file")"
  # Both listings must cover the same members before their times mean anything.
  theirs=$(bsdtar -tvf "$file" | wc -l)
  ours=$("$bench" --list "$file" | wc -l)
  echo "members: bsdtar $theirs, archive_bench $ours"
  if [ "$theirs" != "$ours" ]; then
    echo "the two listings differ in length" >&2
    exit 1
  fi
  bsdtar_cmd="bsdtar -tvf '$file'"
  our_cmd="'$bench' --list '$file'"
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs "$runs" "$bsdtar_cmd" "$our_cmd"
  else
    echo "hyperfine is missing: best of $runs runs of each"
    for cmd in "$bsdtar_cmd" "$our_cmd"; do
      best=""
      for _ in $(seq "$runs"); do
        start=$(date +%s%N)
        eval "$cmd" >/dev/null
        elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
        if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
      done
      echo "  ${best} ms  $cmd"
    done
  fi
done

echo
echo "in-process figures (Google Benchmark):"
"$bench" --benchmark_filter='BM_Open'
