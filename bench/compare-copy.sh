#!/usr/bin/env bash
# Copies with the program's copy primitives and with cp, side by side in one run:
#   one 1 GiB file:            cp SRC DST        against  copy_bench --copy-file SRC DST
#   10,000 small files:        cp -r SRC DST     against  copy_bench --copy-tree SRC DST
# Goal: level with cp for both. Every run starts from a missing destination after a sync, so
# both sides do the same work and neither waits for the other's dirty pages. Nothing is dropped
# from the page cache: both sides read the fixture from memory.
#
# usage: bench/compare-copy.sh [path/to/copy_bench]
#   default binary: build/release/bench/copy_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_COPY_BENCH_DIR picks the folder (default: a fresh one under /tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/copy_bench}"
need_bench "$bench"
runs="${RUNS:-10}"

dir="${TSL_COPY_BENCH_DIR:-}"
made_here=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /tmp/tsl-copy-compare-XXXXXX)"
  made_here=1
fi
cleanup() {
  rm -rf -- "$dir/out-cp" "$dir/out-ours"
  if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT
export TSL_COPY_BENCH_DIR="$dir"

echo "making the fixture in $dir (1 GiB file, 10,000 small files) ..."
"$bench" --make-fixture

# Both sides must produce the same bytes before their times mean anything.
rm -rf -- "$dir/out-cp" "$dir/out-ours"
cp "$dir/big.bin" "$dir/out-cp"
"$bench" --copy-file "$dir/big.bin" "$dir/out-ours"
cmp "$dir/out-cp" "$dir/out-ours"
rm -rf -- "$dir/out-cp" "$dir/out-ours"
cp -r "$dir/small" "$dir/out-cp"
"$bench" --copy-tree "$dir/small" "$dir/out-ours"
diff -r "$dir/out-cp" "$dir/out-ours"
echo "both sides copy the same bytes"

prepare="sh -c \"rm -rf -- '$dir/out-cp' '$dir/out-ours' && sync\""
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 1 --runs "$runs" --prepare "$prepare" \
    -n "cp (1 GiB)" "cp '$dir/big.bin' '$dir/out-cp'" \
    -n "copy primitives (1 GiB)" "'$bench' --copy-file '$dir/big.bin' '$dir/out-ours'"
  hyperfine -N --warmup 1 --runs "$runs" --prepare "$prepare" \
    -n "cp -r (10,000 files)" "cp -r '$dir/small' '$dir/out-cp'" \
    -n "copy primitives (10,000 files)" "'$bench' --copy-tree '$dir/small' '$dir/out-ours'"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; sync; time cp "$dir/big.bin" "$dir/out-cp"
  eval "$prepare"; sync; time "$bench" --copy-file "$dir/big.bin" "$dir/out-ours"
  eval "$prepare"; sync; time cp -r "$dir/small" "$dir/out-cp"
  eval "$prepare"; sync; time "$bench" --copy-tree "$dir/small" "$dir/out-ours"
fi

echo
echo "in-process figures (Google Benchmark):"
"$bench"
