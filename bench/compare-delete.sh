#!/usr/bin/env bash
# Deletes 10,000 files (100 directories of 100 small files) with the delete job and with
# rm -rf, side by side in one run:
#   rm -rf TREE    against    delete_bench --delete TREE
# Goal: at most 1.2 times rm -rf's time. Every run starts from a fresh copy of one tree, made
# before the timing starts, so both sides remove the same thing from a warm cache.
#
# usage: bench/compare-delete.sh [path/to/delete_bench]
#   default binary: build/release/bench/delete_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_DELETE_BENCH_DIR picks the folder (default: a fresh one under /var/tmp, removed at the
# end). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/delete_bench}"
need_bench "$bench"
runs="${RUNS:-10}"

dir="${TSL_DELETE_BENCH_DIR:-}"
made_here=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /var/tmp/tsl-delete-compare-XXXXXX)"
  made_here=1
fi
cleanup() {
  rm -rf -- "$dir/work"
  if [ "$made_here" = 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT

echo "making the tree in $dir (10,000 files in 100 directories) ..."
rm -rf -- "$dir/pristine"
"$bench" --make-tree "$dir/pristine"

# Both sides must leave nothing behind before their times mean anything.
cp -a "$dir/pristine" "$dir/work"
"$bench" --delete "$dir/work"
if [ -e "$dir/work" ]; then
  echo "the delete job left $dir/work behind" >&2
  exit 1
fi
echo "the delete job removes the whole tree"

# hyperfine runs commands without a shell (-N), so the preparation is a script of its own.
cat >"$dir/prepare.sh" <<PREPARE
rm -rf -- '$dir/work'
cp -a '$dir/pristine' '$dir/work'
sync
PREPARE
prepare="bash '$dir/prepare.sh'"
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 1 --runs "$runs" --prepare "$prepare" \
    -n "rm -rf (10,000 files)" "rm -rf -- '$dir/work'" \
    -n "delete job (10,000 files)" "'$bench' --delete '$dir/work'"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; time rm -rf -- "$dir/work"
  eval "$prepare"; time "$bench" --delete "$dir/work"
fi

echo
echo "in-process figures (Google Benchmark):"
TSL_DELETE_BENCH_DIR="$dir" "$bench"
