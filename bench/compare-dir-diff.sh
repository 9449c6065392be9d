#!/usr/bin/env bash
# Compares two copies of a 20,000-file tree that differ in 100 files with the program's
# folder comparison and with diff -rq, checks that both name the same differing files, and
# shows both times side by side. The goal: at most 1.0 times diff -rq's time.
# Under an X display it then times the diff window (diff_window_bench beside the comparison's
# binary) from the comparison's start to the whole report painted, the toolkit's start
# included, beside diff -rq: the medians of PAIRS (default 7) alternating runs, wall, CPU and
# peak memory, then the window's own time with its GUI thread's longest stretch. Goal: at most
# 1.0 times diff -rq, no stretch over 100 ms.
# Last, the real program (key_to_screen in compare-lib.sh): the two trees in the two panels,
# the cursor on "..", Shift+F12 pressed as a user does and the report painted, beside diff -rq
# in PAIRS (default 5) alternating runs. Goal: at most 1.0 times diff -rq. PROGRAM_SIDE=0
# leaves it out, KEYS_ONLY=1 runs it alone.
#
# usage: bench/compare-dir-diff.sh [path/to/dir_compare_bench]
#   default binary: build/release/bench/dir_compare_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_DIRCMP_DIR picks the folder that holds the two trees (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
# WINDOW_BENCH names another diff_window_bench.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/dir_compare_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_DIRCMP_DIR /tmp/tsl-dircmp-XXXXXX

if [ ! -d "$dir/b" ]; then
  echo "making two trees of 20,000 files in $dir ..."
  python3 - "$dir" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
a = os.path.join(root, 'a')
for d in range(200):
    sub = os.path.join(a, f'dir{d:03}', f'sub{d % 7}')
    os.makedirs(sub)
    for f in range(100):
        size = rng.choice([200, 1500, 4000, 12000, 60000])
        lines = [f'line {i} of file {d}/{f} {rng.random()}' for i in range(size // 40)]
        with open(os.path.join(sub, f'file{f:03}.txt'), 'w') as out:
            out.write('\n'.join(lines) + '\n')
PY
  cp -a "$dir/a" "$dir/b"
  # 100 edits: a line changed in place (same size), so neither side can tell by size alone.
  find "$dir/b" -type f | sort | awk 'NR % 200 == 1' | head -100 | while read -r f; do
    sed -i '3s/line/LINE/' "$f"
  done
fi

program_side() {
  echo
  echo "== the real program: Shift+F12 on two trees of 20,000 files to the whole report painted"
  # With the cursor on "..", the two panels' folders are compared.
  key_to_screen "$dir/a" "$dir/b" "" "shift+F12" "diff window: report painted" "diff -rq" \
    "diff -rq $dir/a $dir/b" "tessaline Shift+F12"
}
if [ "${KEYS_ONLY:-0}" = 1 ]; then
  program_side
  exit 0
fi

ours="$("$bench" --compare "$dir/a" "$dir/b" | grep -c '^diff --git' || true)"
theirs="$(diff -rq "$dir/a" "$dir/b" | grep -c ' differ$' || true)"
echo "differing files: program $ours, diff -rq $theirs"
[ "$ours" = "$theirs" ] || { echo "the two disagree" >&2; exit 1; }

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" -i \
    "$bench --compare $dir/a $dir/b" "diff -rq $dir/a $dir/b"
else
  best_of "$runs" "$bench --compare $dir/a $dir/b" "diff -rq $dir/a $dir/b"
fi

time_diff_window "$bench" "diff -rq" "diff -rq $dir/a $dir/b" "$dir/a" "$dir/b"
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then program_side; fi
