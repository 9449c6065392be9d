#!/usr/bin/env bash
# A 1 GB and a 10 GB sparse log (2000 lines at the start, 2000 at the end, nothing between)
# in the viewer window beside less: the first screen, and End. Each side is one command that
# starts, paints and quits:
#   - the viewer: viewer_text_bench --open FILE [--end], which shows the file in a viewer
#     window, waits for its paint (and, with --end, presses End and waits for the paint of the
#     end) and exits; its toolkit's start is counted, so it is the heavier side;
#   - less: run on a terminal made by script(1), with the initial commands "gq" (first screen,
#     then quit) or "Gq" (the end, then quit); each command paints before the next is read.
#     -n keeps less from counting lines, which it would otherwise do over all 10 GB for G;
#     the viewer counts none either.
# Two floors are timed beside them: script alone (less's terminal), and viewer_text_bench
# --paint, the toolkit's start and one painted screen of text in a bare frame, which no viewer
# window can undercut.
# After the timings each case runs once more with --report: the GUI thread's CPU time of the
# first screen and of End (goal: under 100 ms each) and the peak resident size (VmHWM), which
# must not grow with the file.
#
# usage: bench/compare-large-text-less.sh [path/to/viewer_text_bench]
#   default binary: build/release/bench/viewer_text_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON). Needs an X display
#   (run it under xvfb-run), script (util-linux) and less.
# TSL_LARGE_TEXT_LESS_DIR picks the fixture folder (default: a fresh one under /tmp, removed at
# the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/viewer_text_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_LARGE_TEXT_LESS_DIR /tmp/tsl-large-text-less-XXXXXX

lines() {
  local word=$1 i
  for ((i = 0; i < 2000; i++)); do
    printf '2026-12-16 07:%02d:%02d %s request %d served in %d ms\n' \
      $((i / 60 % 60)) $((i % 60)) "$word" "$i" $((i * 7919 % 1000))
  done
}
# The file's head, a hole up to the tail, the tail; nothing is written twice.
make_sparse() {
  local file=$1 size=$2 tail
  [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" = "$size" ] && return 0
  tail="$(lines tail)"$'\n'
  lines head >"$file"
  truncate -s $((size - ${#tail})) "$file"
  printf '%s' "$tail" >>"$file"
}
# less's screen: the same 50 lines of 160 columns whatever terminal runs this.
export LINES=50 COLUMNS=160 LESS= LESSOPEN= LESSHISTFILE=-

for size in 1000000000 10000000000; do
  file="$dir/sparse-$((size / 1000000000))GB.log"
  make_sparse "$file" "$size"
  echo
  echo "== $(basename "$file"), $size bytes ($(du -k "$file" | cut -f1) KiB on disk)"
  first=("$bench --open $file" "script -qc 'less -n +gq $file' /dev/null")
  end=("$bench --open $file --end" "script -qc 'less -n +Gq $file' /dev/null")
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" "${first[@]}" "${end[@]}" "script -qc true /dev/null" \
      "$bench --paint"
  else
    best_of "$runs" "${first[@]}" "${end[@]}" "script -qc true /dev/null" "$bench --paint"
  fi
  "$bench" --open "$file" --report 2>&1 | grep '^gui thread' || true
  "$bench" --open "$file" --end --report 2>&1 | grep '^gui thread' || true
done
