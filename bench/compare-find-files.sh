#!/usr/bin/env bash
# Find Files beside the tools a user would reach for, side by side in one hyperfine run each,
# then the medians of wall time, processor time and peak memory of PAIRS (default 7)
# alternating runs of each search and its yardstick:
#   names:    a 200,000-entry tree searched for '*.txt', against find DIR -name '*.txt' -printf
#             '%s %T@\n' (the search reads each hit's facts for its listing, as find does to
#             print them), with plain find -name beside it
#   contents: a copy of /usr/include searched for a text, case ignored, against grep -rliF, with
#             rg -l -i beside it
# Both searches must find the same set of paths as their yardstick before the times count. The
# goal is parity: at most 1.0 times find's and grep's wall and processor time.
#
# usage: bench/compare-find-files.sh [path/to/find_files_bench]
#   default binary: build/release/bench/find_files_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_FIND_FILES_BENCH_DIR picks the folder for both fixtures (default: a fresh one under
# /tmp, removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10),
# TEXT the searched text (default pthread_mutex_t), PAIRS the pairs (0: none), IN_PROCESS=0
# leaves out the Google Benchmark figures. ripgrep comes with scripts/install-deps --bench.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/find_files_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
text="${TEXT:-pthread_mutex_t}"
use_fixture_dir TSL_FIND_FILES_BENCH_DIR /tmp/tsl-find-files-XXXXXX
out="$(mktemp -d /tmp/tsl-find-files-out-XXXXXX)"
trap 'rm -rf -- "$out"; if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi' EXIT

tree="$dir/tree"
if [ ! -d "$tree" ]; then
  echo "making $tree (200,000 entries) ..."
  # 400 folders of 499 files: one name in ten ends in .txt, the rest in .c, .h and .dat.
  python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
exts = ["c", "h", "dat", "c", "h", "dat", "c", "h", "dat", "txt"]
for d in range(400):
    folder = os.path.join(root, "d%03d" % (d % 20), "s%03d" % d) if d >= 20 else os.path.join(root, "d%03d" % d)
    os.makedirs(folder, exist_ok=True)
    for f in range(499 if d >= 20 else 479):
        open(os.path.join(folder, "f%04d.%s" % (f, exts[(f + d) % 10])), "w").close()
PY
fi
include="$dir/include"
if [ ! -d "$include" ]; then
  echo "copying /usr/include to $include ..."
  cp -a /usr/include "$include"
fi
echo "entries: tree $(find "$tree" -mindepth 1 | wc -l), include $(find "$include" -mindepth 1 | wc -l)"

same_set() {  # $1 label, $2 and $3 files of paths
  LC_ALL=C sort -o "$2" "$2"
  LC_ALL=C sort -o "$3" "$3"
  if ! cmp -s "$2" "$3"; then
    echo "$1: the two sets differ:" >&2
    diff "$2" "$3" | head -20 >&2
    exit 1
  fi
  echo "$1: both find the same $(wc -l <"$2") paths"
}

find "$tree" -mindepth 1 -name '*.txt' >"$out/find"
"$bench" --names '*.txt' "$tree" >"$out/names"
same_set "names" "$out/find" "$out/names"
grep -rliF -- "$text" "$include" >"$out/grep" || true
"$bench" --icontents "$text" "$include" >"$out/contents"
same_set "contents" "$out/grep" "$out/contents"

# Warm the page cache so that every command reads the same memory.
cat "$out/grep" >/dev/null
find "$include" -type f -exec cat {} + >/dev/null

run() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs "$runs" "$@"
  else
    best_of "$runs" "$@"
  fi
}
echo
echo "== names: '*.txt' over 200,000 entries"
find_printf="find '$tree' -name '*.txt' -printf '%s %T@\\n'"
# The benchmark on an empty folder is what starting the process costs (loading its libraries
# above all, in a build of shared ones), which the program pays once and not per search.
mkdir -p "$out/empty"
run "find $tree -name *.txt" "$find_printf" "$bench --names *.txt $tree" \
  "$bench --names *.txt $out/empty"
echo
echo "== contents: '$text' in a copy of /usr/include, case ignored"
rg_cmd=()
# rg skips hidden, ignored and binary files unless told: -uuu makes it read what grep reads.
if command -v rg >/dev/null; then rg_cmd=("rg -l -i -F -uuu -j1 $text $include" "rg -l -i -F -uuu $text $include"); fi
run "grep -rliF $text $include" "$bench --icontents $text $include" "${rg_cmd[@]}"

if [ "${PAIRS:-7}" -gt 0 ]; then
  echo
  echo "== names, alternating pairs"
  compare_pairs "${PAIRS:-7}" "" "find -name -printf" "$find_printf" "find_files_bench --names" \
    "'$bench' --names '*.txt' '$tree'"
  echo
  echo "== contents, alternating pairs"
  compare_pairs "${PAIRS:-7}" "" "grep -rliF" "grep -rliF -- '$text' '$include'" \
    "find_files_bench --icontents" "'$bench' --icontents '$text' '$include'"
fi

if [ "${IN_PROCESS:-1}" = 1 ]; then
  echo
  echo "in-process figures (Google Benchmark):"
  "$bench"
fi
