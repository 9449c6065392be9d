#!/usr/bin/env bash
# Diffs two 16 MiB texts with 1 % of their lines changed with the program's line diff engine
# and with diff -u, checks that both find the same hunks and changed lines and that patch
# turns the first text into the second from the engine's output, then shows both times and
# both peak memory sizes side by side. The goal: at most 1.0 times diff's time, and a peak of
# at most 3 times the two inputs.
# Under an X display it then times the diff window (diff_window_bench beside the engine's
# binary) from the comparison's start to the whole report painted, the toolkit's start
# included, beside diff -u: the medians of PAIRS (default 7) alternating runs, wall, CPU and
# peak memory, then the window's own time with its GUI thread's longest stretch. Goal: at most
# 1.0 times diff -u, no stretch over 100 ms.
# Last, the real program (key_to_screen in compare-lib.sh): copies of the two texts under one
# name in two folders, one in each panel, the cursor on each, Shift+F12 pressed as a user does
# and the report painted, beside diff -u in PAIRS (default 5) alternating runs. Goal: at most
# 1.0 times diff -u. PROGRAM_SIDE=0 leaves it out, KEYS_ONLY=1 runs it alone.
#
# usage: bench/compare-line-diff.sh [path/to/line_diff_bench]
#   default binary: build/release/bench/line_diff_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_DIFF_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10). WINDOW_BENCH names
# another diff_window_bench.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/line_diff_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_DIFF_BENCH_DIR /tmp/tsl-line-diff-XXXXXX
"$bench" --make-fixture "$dir"
a="$dir/a.txt" b="$dir/b.txt"

program_side() {
  mkdir -p "$dir/keys/left" "$dir/keys/right"
  cp "$a" "$dir/keys/left/text.txt"
  cp "$b" "$dir/keys/right/text.txt"
  echo
  echo "== the real program: Shift+F12 on two 16 MiB texts to the whole report painted"
  # Down puts the cursor on the text in each panel; the second Tab comes back to the left one.
  key_to_screen "$dir/keys/left" "$dir/keys/right" "Down Tab Down Tab" "shift+F12" \
    "diff window: report painted" "diff -u" "diff -u $a $b" "tessaline Shift+F12"
}
if [ "${KEYS_ONLY:-0}" = 1 ]; then
  program_side
  exit 0
fi

changed() { grep -E '^[-+]' | grep -vE '^(---|\+\+\+) ' | sort | md5sum; }
"$bench" --diff "$a" "$b" >"$dir/ours.diff" || true
diff -u "$a" "$b" >"$dir/theirs.diff" || true
echo "hunks: engine $(grep -c '^@@' "$dir/ours.diff"), diff $(grep -c '^@@' "$dir/theirs.diff")"
if [ "$(changed <"$dir/ours.diff")" != "$(changed <"$dir/theirs.diff")" ]; then
  echo "the engine and diff -u change different lines" >&2
  exit 1
fi
patch -s -o "$dir/patched" "$a" <"$dir/ours.diff"
cmp "$dir/patched" "$b"
echo "changed lines agree; patch gives the second text back"

inputs=$(( $(stat -c %s "$a") + $(stat -c %s "$b") ))
for cmd in "$bench --diff $a $b" "diff -u $a $b"; do
  peak=$(/usr/bin/time -f %M $cmd 2>&1 >/dev/null | tail -1) || true
  echo "peak ${peak} KiB ($(awk -v p="$peak" -v i="$inputs" 'BEGIN{printf "%.2f", p*1024/i}') x the inputs): $cmd"
done

if command -v hyperfine >/dev/null; then
  hyperfine -N -i -w 2 -r "$runs" "$bench --diff $a $b" "diff -u $a $b"
else
  best_of "$runs" "$bench --diff $a $b" "diff -u $a $b"
fi

time_diff_window "$bench" "diff -u" "diff -u $a $b" "$a" "$b"
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then program_side; fi
