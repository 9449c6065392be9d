#!/usr/bin/env bash
# Describes 1,000 media and audio files (copies of the committed fixtures) with the program's
# probes in one process, and with ffprobe (one process per file, as it takes one input), and
# shows both times side by side. The goal: well under ffprobe's time.
#
# usage: bench/compare-ffprobe.sh [path/to/media_probe_bench]
#   default binary: build/release/bench/media_probe_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# RUNS sets the number of timed runs (default 1: ffprobe starts a process per file, which takes
# minutes for 1,000 files). Needs ffprobe (scripts/install-deps --fixtures).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/media_probe_bench}"
need_bench "$bench"
runs="${RUNS:-1}"
command -v ffprobe >/dev/null || { echo "ffprobe is missing (scripts/install-deps --fixtures)" >&2; exit 2; }

dir="$(mktemp -d /tmp/tsl-media-compare-XXXXXX)"
trap 'rm -rf -- "$dir"' EXIT
mapfile -t fixtures < <(find "$here/tests/formats/fixtures/audio" "$here/tests/formats/fixtures/video" -type f ! -name '*.json' ! -name '*.sh' | sort)
for i in $(seq 0 999); do
  f=${fixtures[$((i % ${#fixtures[@]}))]}
  cp "$f" "$dir/$(printf '%04d' "$i")-$(basename "$f")"
done
find "$dir" -type f ! -name list.txt | sort >"$dir/list.txt"
echo "files: $(wc -l <"$dir/list.txt") in $dir"

probes="$bench --probe-list $dir/list.txt >/dev/null"
ffprobes="xargs -a $dir/list.txt -d '\n' -n 1 ffprobe -v quiet -print_format json -show_format -show_streams >/dev/null"
if command -v hyperfine >/dev/null; then
  hyperfine --runs "$runs" "$probes" "$ffprobes"
else
  best_of "$runs" "$probes" "$ffprobes"
fi
