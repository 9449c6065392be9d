#!/usr/bin/env bash
# Shows a 16 MiB text in the viewer window up to its first painted screen, beside cat reading
# the same file followed by one painted screen of text in a bare frame (the toolkit started in
# both). Goal: at most twice cat and the paint. Two files: one byte under 16 MiB, read whole
# into the coloured source view, and 16 MiB exactly, mapped. Needs an X display (run it under
# xvfb-run).
#
# usage: bench/compare-viewer-text.sh [path/to/viewer_text_bench]
#   default binary: build/release/bench/viewer_text_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_VIEWER_TEXT_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed
# at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/viewer_text_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
use_fixture_dir TSL_VIEWER_TEXT_BENCH_DIR /tmp/tsl-viewer-text-XXXXXX
"$bench" --make-fixture "$dir"

for name in whole mapped; do
  file="$dir/$name.txt"
  echo
  echo "== $name.txt, $(stat -c %s "$file") bytes"
  commands=("$bench --open $file" "sh -c 'cat $file >/dev/null && $bench --paint'")
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" "${commands[@]}"
  else
    best_of "$runs" "${commands[@]}"
  fi
done
