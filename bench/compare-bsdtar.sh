#!/usr/bin/env bash
# Opens and indexes a 100,000-entry ZIP and a 100,000-entry tar.gz with the program's archive
# model and lists the same files with bsdtar -tvf, and shows the times side by side, then the
# medians of wall time, processor time and peak memory of PAIRS (default 7) alternating runs
# of each. The goals: at most 1.2 times bsdtar's time, at most 3 times its peak memory.
# Last, the real program (key_to_screen in compare-lib.sh, so it needs an X display): the
# tar.gz alone in the left panel, the cursor on it, Enter pressed as a user does and the whole
# index shown, beside bsdtar -tvf in PAIRS (default 5) alternating runs, the program's growth in
# memory beside bsdtar's peak. Goal: at most 3 times bsdtar's peak memory. PROGRAM_SIDE=0 leaves
# it out, KEYS_ONLY=1 runs it alone.
#
# usage: bench/compare-bsdtar.sh [path/to/archive_bench]
#   default binary: build/release/bench/archive_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_ARCHIVE_BENCH_DIR picks the folder of the archives (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/archive_bench}"
need_bench "$bench"
need_bsdtar
runs="${RUNS:-10}"

use_fixture_dir TSL_ARCHIVE_BENCH_DIR /tmp/tsl-archive-compare-XXXXXX

echo "making the archives in $dir (100,000 entries each) ..."
"$bench" --make-fixture >/dev/null

program_side() {
  mkdir -p "$dir/keys/left" "$dir/keys/right"
  ln -f "$dir/bench-100k.tar.gz" "$dir/keys/left/bench-100k.tar.gz"
  echo
  echo "== the real program: Enter on a 100,000-member tar.gz to its whole index shown"
  key_to_screen "$dir/keys/left" "$dir/keys/right" "Down" "Return" "archive opened:" \
    "bsdtar -tvf" "bsdtar -tvf $dir/bench-100k.tar.gz" "tessaline Enter"
}
if [ "${KEYS_ONLY:-0}" = 1 ]; then
  program_side
  exit 0
fi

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
    best_of "$runs" "$bsdtar_cmd" "$our_cmd"
  fi
  compare_pairs "${PAIRS:-7}" "" "bsdtar -tvf" "$bsdtar_cmd" "archive_bench --list" "$our_cmd"
done

echo
echo "in-process figures (Google Benchmark):"
"$bench" --benchmark_filter='BM_Open'
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then program_side; fi
