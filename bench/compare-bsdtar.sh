#!/usr/bin/env bash
# Opens and indexes a 100,000-entry ZIP and a 100,000-entry tar.gz with the program's archive
# model and lists the same files with bsdtar -tvf, and shows the times side by side, then the
# medians of wall time, processor time and peak memory of PAIRS (default 7) alternating runs
# of each. The goals: at most 1.2 times bsdtar's time, at most 3 times its peak memory.
# Last, the real program (key_to_screen in compare-lib.sh, so it needs an X display): the
# tar.gz alone in the left panel, the cursor on it, Enter pressed as a user does and the whole
# index shown, beside bsdtar -tvf in PAIRS (default 5) alternating runs, the program's growth in
# memory beside bsdtar's peak. Goal: at most 3 times bsdtar's peak memory. Then the rows a user
# sees: a tar.gz of one folder of 100,000 members opened, the folder entered (Down, Enter) and End
# pressed, the keys pressed once the program has settled after each step as well as all at once
# as soon as the archive is shown, beside bsdtar -tvf: the program's peak memory growth over the
# steps, its GUI thread's processor time and longest busy stretch up to its settling after End.
# Goals: at most 3 times bsdtar's peak memory, the GUI thread never busy over 100 ms.
# PROGRAM_SIDE=0 leaves the program out, KEYS_ONLY=1 runs its part alone.
#
# usage: bench/compare-bsdtar.sh [path/to/archive_bench]
#   default binary: build/release/bench/archive_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_ARCHIVE_BENCH_DIR picks the folder of the archives (default: a fresh one under /tmp,
# removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/archive_bench}"
need_bench "$bench"
need_bsdtar
runs="${RUNS:-10}"

use_fixture_dir TSL_ARCHIVE_BENCH_DIR /tmp/tsl-archive-compare-XXXXXX

echo "making the archives in $dir (100,000 entries each) ..."
"$bench" --make-fixture >/dev/null

program_side() {
  mkdir -p "$dir/keys/left" "$dir/keys/right"
  ln -f "$dir/bench-100k.tar.gz" "$dir/keys/left/bench-100k.tar.gz"
  echo
  echo "== the real program: Enter on a 100,000-member tar.gz to its whole index shown"
  key_to_screen "$dir/keys/left" "$dir/keys/right" "Down" "Return" "archive opened:" \
    "bsdtar -tvf" "bsdtar -tvf $dir/bench-100k.tar.gz" "tessaline Enter"
}
# The folder of the flat archive entered and its last row shown, in PAIRS (default 5) runs of
# each pace beside bsdtar -tvf.
folder_side() {
  need_program
  build_key_helper
  mkdir -p "$dir/flat/left" "$dir/flat/right"
  local flat="$dir/flat/left/flat-100k.tar.gz"
  if [ ! -f "$flat" ]; then
    python3 - "$flat" <<'PY'
import sys, tarfile
# Written in descending order, so that the listing has to be sorted.
with tarfile.open(sys.argv[1] + ".part", "w:gz", compresslevel=1) as t:
    d = tarfile.TarInfo("members"); d.type = tarfile.DIRTYPE; d.mode = 0o755
    t.addfile(d)
    for i in reversed(range(100000)):
        f = tarfile.TarInfo("members/file-%06d.txt" % i); f.mtime = 1700000000 + i
        t.addfile(f)
PY
    mv "$flat.part" "$flat"
  fi
  echo
  echo "== the real program: a folder of 100,000 members of a tar.gz entered, End to its last row"
  ( private_program_home
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    drive_program "$program" "$dir" "${PAIRS:-5}" "$dir/flat/left" "$dir/flat/right" \
      "$flat" <<'PY'
import statistics, threading
program, work, pairs, left, right, flat = sys.argv[1:7]
pairs = int(pairs)
entered = f"entered {flat}/members: 100001 rows"

# One run: Down and Enter open the archive; from when it is shown, Down, Enter and End enter the
# folder and reach its last row, settled after each step or pressed at once. Measured from that
# Down to the settling after End: peak memory growth (resident, sampled), the GUI thread's
# processor seconds and its longest busy stretch. None when a step does not come.
def ours(at_once):
    prog = SettlingProgram(program, left, right)
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print("  the program did not start:\n" + prog.log())
            return None
        helper("focus", prog.pid)
        prog.settle()
        helper("key", "Down", "Return")
        if not prog.wait_log("archive opened: flat-100k.tar.gz: 2 rows", 120, poll=0.005):
            print("  the archive did not open:\n" + prog.log()[-3000:])
            return None
        if not at_once:
            prog.settle()
        offset = len(prog.log())
        base = rss_mb([prog.pid])
        peak = [base]
        watching = threading.Event()
        def watch():
            while not watching.wait(0.01):
                peak[0] = max(peak[0], rss_mb([prog.pid]))
        watcher = threading.Thread(target=watch)
        watcher.start()
        gui_before, t0 = thread_cpu(prog.pid), time.monotonic()
        try:
            if at_once:
                helper("key", "Down", "Return", "End")
            else:
                helper("key", "Down", "Return")
            shown = prog.wait_log(entered, 120, offset, poll=0.005)
            wall = time.monotonic() - t0
            if shown and not at_once:
                prog.settle()
                helper("key", "End")
            prog.settle()
            gui = thread_cpu(prog.pid) - gui_before
        finally:
            watching.set()
            watcher.join()
        if not shown:
            print(f"  no '{entered}':\n" + prog.log()[offset:][-3000:])
            return None
        return wall, gui, busiest(prog.log()[offset:]), peak[0] - base
    finally:
        prog.end()

def anchor():
    timed = os.path.join(work, "anchor-time")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", timed, "bsdtar", "-tvf", flat],
                   stdout=subprocess.DEVNULL)
    return int(open(timed).read().split()[-1]) / 1024

rows = {False: [], True: []}
anchors = []
for _ in range(pairs):
    anchors.append(anchor())
    for at_once in (False, True):
        result = ours(at_once)
        if result:
            rows[at_once].append(result)
theirs = statistics.median(anchors)
print(f"bsdtar -tvf peak: {theirs:.1f} MB (median of {len(anchors)})")
print(f"  {'pace':28} {'runs':>4} {'to rows s':>9} {'GUI CPU s':>9} {'longest ms':>10} "
      f"{'growth MB':>9} {'/ bsdtar':>8}")
for at_once, name in ((False, "settled after each step"), (True, "keys pressed at once")):
    runs = rows[at_once]
    if not runs:
        print(f"  {name:28} no run finished")
        continue
    med = lambda k: statistics.median(r[k] for r in runs)
    print(f"  {name:28} {len(runs):4} {med(0):9.3f} {med(1):9.3f} "
          f"{max(r[2] for r in runs):10.0f} {med(3):9.1f} {med(3) / theirs:7.2f}x")
print("  (to rows: from the first key to the folder's rows listed; longest: the longest of all "
      "runs, stretches under 50 ms are not logged)")
PY
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" )
}

if [ "${KEYS_ONLY:-0}" = 1 ]; then
  program_side
  folder_side
  exit 0
fi

for file in "$dir/bench-100k.zip" "$dir/bench-100k.tar.gz"; do
  echo
  echo "== $(basename "$file")"
  # Both listings must cover the same members before their times mean anything.
  theirs=$(bsdtar -tvf "$file" | wc -l)
  ours=$("$bench" --list "$file" | wc -l)
  echo "members: bsdtar $theirs, archive_bench $ours"
  if [ "$theirs" != "$ours" ]; then
    echo "the two listings differ in length" >&2
    exit 1
  fi
  bsdtar_cmd="bsdtar -tvf '$file'"
  our_cmd="'$bench' --list '$file'"
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 2 --runs "$runs" "$bsdtar_cmd" "$our_cmd"
  else
    best_of "$runs" "$bsdtar_cmd" "$our_cmd"
  fi
  compare_pairs "${PAIRS:-7}" "" "bsdtar -tvf" "$bsdtar_cmd" "archive_bench --list" "$our_cmd"
done

echo
echo "in-process figures (Google Benchmark):"
"$bench" --benchmark_filter='BM_Open'
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then
  program_side
  folder_side
fi
