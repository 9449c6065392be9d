#!/usr/bin/env bash
# Opens a 32 MiB source file in the editor window up to its first painted screen, beside
# vim -u NONE reading the same file and quitting; and saves it back, beside cp copying it (and
# cp with the flush the save makes). Goals: opening at most 1.0 times vim, saving at most 1.5
# times cp. Needs an X display (run it under xvfb-run). The opening is also given as the
# medians of PAIRS (default 7) alternating runs of each: wall, CPU and peak memory.
# Last, the real program (key_to_screen in compare-lib.sh): a copy of the file in a folder of its
# own in the left panel, the cursor on it, F4 pressed as a user does and the loaded file painted,
# beside vim -u NONE in PAIRS (default 5) alternating runs. Goal: at most 1.5 times vim.
# PROGRAM_SIDE=0 leaves it out, KEYS_ONLY=1 runs it alone.
#
# usage: bench/compare-editor.sh [path/to/editor_bench]
#   default binary: build/release/bench/editor_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_EDITOR_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at
# the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/editor_bench}"
need_bench "$bench"
command -v vim >/dev/null || { echo "vim is missing (scripts/install-deps --bench)" >&2; exit 2; }
runs="${RUNS:-10}"
use_fixture_dir TSL_EDITOR_BENCH_DIR /tmp/tsl-editor-XXXXXX
"$bench" --make-fixture "$dir"
file="$dir/source.cpp"
echo "fixture: $(stat -c %s "$file") bytes, $(wc -l <"$file") lines"

program_side() {
  mkdir -p "$dir/keys/left" "$dir/keys/right"
  cp "$file" "$dir/keys/left/source.cpp"
  echo
  echo "== the real program: F4 on a 32 MiB source to its first painted screen"
  key_to_screen "$dir/keys/left" "$dir/keys/right" "Down" "F4" "editor: source.cpp painted" \
    "vim -u NONE" "vim -u NONE -n -es -c q $file" "tessaline F4"
}
if [ "${KEYS_ONLY:-0}" = 1 ]; then
  program_side
  exit 0
fi

if command -v hyperfine >/dev/null; then
  hyperfine -N -w 2 -r "$runs" "$bench --open $file" "vim -u NONE -n -es -c q $file"
  # The save flushes the file to the disk before it replaces the old one; dd with conv=fsync
  # is cp with that same flush.
  hyperfine -N -w 2 -r "$runs" "cp $file $dir/copy.cpp" \
    "dd if=$file of=$dir/copy.cpp bs=1M conv=fsync status=none" \
    "sh -c 'cp $file $dir/copy.cpp && sync -f $dir/copy.cpp'"
else
  best_of "$runs" "$bench --open $file" "vim -u NONE -n -es -c q $file" "cp $file $dir/copy.cpp"
fi
compare_pairs "${PAIRS:-7}" "" "vim -u NONE" "vim -u NONE -n -es -c q $file" "editor (F4)" \
  "$bench --open $file"
# Opening alone, from the editor's edit call to its first paint, as F4 in a running program
# meets it (the toolkit's start and the first window's are the program's, not the editor's),
# and the save alone, without starting the toolkit and loading the file around it.
for _ in $(seq 5); do "$bench" --open-timed "$file"; done
for _ in $(seq 5); do "$bench" --save "$file"; done
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then program_side; fi
