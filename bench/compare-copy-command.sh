#!/usr/bin/env bash
# The copy command of the main window against cp -a, side by side in one run: 10,000 small
# files and one 1 GiB file, each copied through the command (the copy dialog accepted as it
# opens, the progress dialog shown, the run closed as a user sees it) and with cp -a, into an
# empty folder on the same file system. Goals: the command takes at most 1.15 times cp -a, the
# 1 GiB file at most 1.05 times; the bench also prints both sides' peak memory.
#
# Caches: nothing is dropped. Every copy starts after a sync; the fixture is read from the page
# cache by both sides.
#
# usage: bench/compare-copy-command.sh [ROUNDS]
#   needs build/release/bench/copy_command_bench and copy_job_bench (build them with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON) and xvfb-run.
# TSL_COPY_JOB_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at
# the end unless KEEP=1).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
command_bench="$here/build/release/bench/copy_command_bench"
job_bench="$here/build/release/bench/copy_job_bench"
need_bench "$command_bench"
need_bench "$job_bench"
if ! command -v xvfb-run >/dev/null; then
  echo "xvfb-run is missing (Debian package xvfb)" >&2
  exit 2
fi
rounds="${1:-7}"

use_fixture_dir TSL_COPY_JOB_BENCH_DIR /tmp/tsl-copy-command-XXXXXX
echo "making the fixture in $dir (1 GiB file, 10,000 small files) ..."
"$job_bench" --make-fixture
echo "file system: $(df -T "$dir" | awk 'NR == 2 { print $2 " on " $1 }')"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
xvfb-run -a -s "-screen 0 1600x1000x24" "$command_bench" "$dir" "$rounds"
big="$dir/big/big.bin"
if [ -f "$big" ] && [ -x /usr/bin/time ]; then
  out="$(mktemp -d)"
  sync
  /usr/bin/time -f "peak memory   cp -a of the 1 GiB file %M KB" cp -a "$big" "$out/" 2>&1
  rm -rf -- "$out"
fi
