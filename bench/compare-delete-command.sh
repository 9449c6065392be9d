#!/usr/bin/env bash
# Permanent delete of 10,000 files (100 directories of 100 small files) the way the delete
# command runs it (the confirmation's count, then the delete job with its log, permission
# fixer and progress deliveries) against rm -rf of the same tree, side by side in one
# hyperfine run, then the medians of wall time, processor time and peak memory of PAIRS
# (default 7) alternating runs of each. Goals: at most 1.1 times rm -rf's time and 1.5 times
# its processor time.
#
# Every timed run starts from a fresh copy of one tree, made by hyperfine's --prepare (then a
# sync), so both sides remove the same thing from a warm cache.
#
# usage: bench/compare-delete-command.sh [path/to/delete_command_bench]
#   default binary: build/release/bench/delete_command_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_DELETE_BENCH_DIR picks the folder (default: a fresh one under /var/tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 20).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/delete_command_bench}"
need_bench "$bench"
runs="${RUNS:-20}"
use_fixture_dir TSL_DELETE_BENCH_DIR /var/tmp/tsl-delete-command-XXXXXX

echo "making the tree in $dir (10,000 files in 100 directories) ..."
rm -rf -- "$dir/pristine" "$dir/work"
"$bench" --make-tree "$dir/pristine"

# The driver must leave nothing behind before its time means anything.
cp -a "$dir/pristine" "$dir/work"
"$bench" --delete "$dir/work"
if [ -e "$dir/work" ]; then
  echo "the delete left $dir/work behind" >&2
  exit 1
fi
echo "the delete removes the whole tree"
echo "file system: $(df -T "$dir" | awk 'NR == 2 { print $2 " on " $1 }'); $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

cat >"$dir/prepare.sh" <<PREPARE
rm -rf -- '$dir/work'
cp -a '$dir/pristine' '$dir/work'
sync
PREPARE
prepare="bash '$dir/prepare.sh'"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" --prepare "$prepare" \
    -n "rm -rf (10,000 files)" "rm -rf -- '$dir/work'" \
    -n "delete command (10,000 files)" "'$bench' --delete '$dir/work'"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; time rm -rf -- "$dir/work"
  eval "$prepare"; time "$bench" --delete "$dir/work"
fi
compare_pairs "${PAIRS:-7}" "$prepare" "rm -rf" "rm -rf -- '$dir/work'" "delete command" \
  "'$bench' --delete '$dir/work'"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
