#!/usr/bin/env bash
# The copy job against cp -a, side by side in one run, each copying into an empty directory on
# the same file system as the fixture:
#   one 1 GiB file:        cp -a SRC DST/   against  copy_job_bench --copy SRC DST
#   10,000 small files:    cp -a SRC DST/   against  copy_job_bench --copy SRC DST
# Goal: level with cp -a (time and processor time). The job's figures include starting the
# benchmark program (tens of milliseconds); the in-process figures at the end do not.
#
# Caches: nothing is dropped (that needs root and disturbs everything else on the machine).
# The fixture is read once before timing, so both sides read it from the page cache; every run
# starts after a sync, so neither side waits for the other's dirty pages.
#
# usage: bench/compare-copy-job.sh [path/to/copy_job_bench]
#   default binary: build/release/bench/copy_job_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_COPY_JOB_BENCH_DIR picks the folder (default: a fresh one under /tmp, removed at the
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
  dir="$(mktemp -d /tmp/tsl-copy-job-compare-XXXXXX)"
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
echo "file system: $(df -T "$dir" | awk 'NR == 2 { print $2 " on " $1 }')"

prepare="rm -rf -- '$dir/out-cp' '$dir/out-job' && mkdir '$dir/out-cp' '$dir/out-job' && sync"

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
echo "page cache: warm (the fixture was just read by both sides); load: $(cut -d' ' -f1-3 /proc/loadavg)"

if command -v hyperfine >/dev/null; then
  csv="$(mktemp /tmp/tsl-copy-job-compare-XXXXXX.csv)"
  for item in "big/big.bin:1 GiB" "small:10000 files"; do
    path="${item%%:*}" label="${item#*:}"
    hyperfine -N --warmup 1 --runs "$runs" --prepare "sh -c \"$prepare\"" --export-csv "$csv" \
      -n "cp -a ($label)" "cp -a '$dir/$path' '$dir/out-cp/'" \
      -n "copy job ($label)" "'$bench' --copy '$dir/$path' '$dir/out-job'"
    # Medians of time and of processor time (user + system), and the job's ratio to cp -a.
    awk -F, 'NR > 1 { name[NR] = $1; median[NR] = $4; cpu[NR] = $5 + $6 }
      END { for (i = 2; i <= NR; ++i)
              printf "  %-26s median %8.1f ms  mean processor %8.1f ms\n", name[i],
                     median[i] * 1000, cpu[i] * 1000
            printf "  ratio: time %.2f, processor %.2f\n", median[3] / median[2], cpu[3] / cpu[2] }' \
      "$csv"
  done
  rm -f -- "$csv"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; time cp -a "$dir/big/big.bin" "$dir/out-cp/"
  eval "$prepare"; time "$bench" --copy "$dir/big/big.bin" "$dir/out-job"
  eval "$prepare"; time cp -a "$dir/small" "$dir/out-cp/"
  eval "$prepare"; time "$bench" --copy "$dir/small" "$dir/out-job"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "in-process figures (Google Benchmark; cpu_ms is the copy's processor time):"
"$bench"
