#!/usr/bin/env bash
# The copy job against cp -a, side by side in one run, each copying into an empty directory:
#   one 1 GiB file:        cp -a SRC DST/   against  copy_job_bench --copy SRC DST
#   10,000 small files:    cp -a SRC DST/   against  copy_job_bench --copy SRC DST
# Goal: at most 1.2 times cp -a's time for each.
#
# usage: bench/compare-copy-job.sh [path/to/copy_job_bench]
#   default binary: build/release/bench/copy_job_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_COPY_JOB_BENCH_DIR picks the folder (default: a fresh one under /var/tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/copy_job_bench}"
need_bench "$bench"
runs="${RUNS:-10}"

dir="${TSL_COPY_JOB_BENCH_DIR:-}"
made_here=0
if [ -z "$dir" ]; then
  dir="$(mktemp -d /var/tmp/tsl-copy-job-compare-XXXXXX)"
  made_here=1
fi
cleanup() {
  rm -rf -- "$dir/out-cp" "$dir/out-job"
  if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi
}
trap cleanup EXIT
export TSL_COPY_JOB_BENCH_DIR="$dir"

echo "making the fixture in $dir (1 GiB file, 10,000 small files) ..."
"$bench" --make-fixture

prepare="rm -rf -- '$dir/out-cp' '$dir/out-job' && mkdir '$dir/out-cp' '$dir/out-job'"

# Both sides must make the same tree (bytes, modes, times) before their times mean anything.
for item in big/big.bin small; do
  eval "$prepare"
  cp -a "$dir/$item" "$dir/out-cp/"
  "$bench" --copy "$dir/$item" "$dir/out-job"
  diff -r --no-dereference "$dir/out-cp" "$dir/out-job"
  if [ "$(cd "$dir/out-cp" && find . -mindepth 1 -printf '%p %m %T@ %s\n' | sort)" != \
       "$(cd "$dir/out-job" && find . -mindepth 1 -printf '%p %m %T@ %s\n' | sort)" ]; then
    echo "the copies of $item differ in modes, times or sizes" >&2
    exit 1
  fi
done
echo "both sides make the same trees"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 1 --runs "$runs" --prepare "sh -c \"$prepare\"" \
    -n "cp -a (1 GiB)" "cp -a '$dir/big/big.bin' '$dir/out-cp/'" \
    -n "copy job (1 GiB)" "'$bench' --copy '$dir/big/big.bin' '$dir/out-job'"
  hyperfine -N --warmup 1 --runs "$runs" --prepare "sh -c \"$prepare\"" \
    -n "cp -a (10,000 files)" "cp -a '$dir/small' '$dir/out-cp/'" \
    -n "copy job (10,000 files)" "'$bench' --copy '$dir/small' '$dir/out-job'"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; sync; time cp -a "$dir/big/big.bin" "$dir/out-cp/"
  eval "$prepare"; sync; time "$bench" --copy "$dir/big/big.bin" "$dir/out-job"
  eval "$prepare"; sync; time cp -a "$dir/small" "$dir/out-cp/"
  eval "$prepare"; sync; time "$bench" --copy "$dir/small" "$dir/out-job"
fi

echo
echo "in-process figures (Google Benchmark):"
"$bench"
