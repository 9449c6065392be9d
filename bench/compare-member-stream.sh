#!/usr/bin/env bash
# Streams one 1 GiB member out of a tar.zst and out of a ZIP that stores it, once with the
# program's member-content path and once with bsdtar -xOf, and shows the times side by side.
# The goal is at most 1.2 times bsdtar's time.
#
# usage: bench/compare-member-stream.sh [path/to/member_stream_bench]
#   default binary: build/release/bench/member_stream_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_MEMBER_BENCH_DIR picks the folder of the archives (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 5).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/member_stream_bench}"
need_bench "$bench"
need_bsdtar
runs="${RUNS:-5}"
member="data/big.bin"

use_fixture_dir TSL_MEMBER_BENCH_DIR /tmp/tsl-member-compare-XXXXXX

echo "making the archives in $dir (one 1 GiB member each) ..."
"$bench" --make-fixture >/dev/null

for file in "$dir/member-1g.tar.zst" "$dir/member-1g.zip" "$dir/member-1g-deflate.zip"; do
  echo
  echo "== $(basename "$file")"
  # Both must deliver the whole member before their times mean anything.
  theirs=$(bsdtar -xOf "$file" "$member" | wc -c)
  ours=$("$bench" --extract "$file" "$member")
  echo "bytes: bsdtar $theirs, member_stream_bench $ours"
  if [ "$theirs" != "$ours" ]; then
    echo "the two reads differ in length" >&2
    exit 1
  fi
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" \
      -n bsdtar "bsdtar -xOf '$file' '$member' >/dev/null" \
      -n tessaline "'$bench' --extract '$file' '$member' >/dev/null"
  else
    best_of "$runs" "bsdtar -xOf '$file' '$member'" "'$bench' --extract '$file' '$member'"
  fi
done

echo
echo "in-process figures (Google Benchmark, bsdtar started with posix_spawn):"
"$bench"
