#!/usr/bin/env bash
# Find Files beside the tools a user would reach for, side by side in one hyperfine run each,
# then the medians of wall time, processor time and peak memory of PAIRS (default 7)
# alternating runs of each search and its yardstick:
#   names:    a 200,000-entry tree searched for '*.txt', against find DIR -name '*.txt' -printf
#             '%s %T@\n' (the search reads each hit's facts for its listing, as find does to
#             print them), with plain find -name beside it
#   contents: a copy of /usr/include searched for a text, case ignored, against grep -rliF, with
#             rg -l -i beside it
# The name search is timed again with its hits kept as the results panel keeps them (sorted, in
# memory), without the window. Both searches must find the same set of paths as their yardstick
# before the times count. The goal is parity: at most 1.0 times find's and grep's wall and
# processor time. Those rows time
# the search's engine with the sort keys the results panel takes (find_files_bench), and are
# given again with each side's start-up (the same command on an empty folder) taken off; the real
# program is timed after them, from the Enter that starts each search in its dialog (on a private
# X server and HOME, keys sent as a user's) to the last hits shown, beside find -printf and
# grep -rliF, with its GUI thread's processor time beside that of listing 20,000 files and that
# of closing each dialog with Esc (the Enter closes it too), taken off to give the search's own.
#
# usage: bench/compare-find-files.sh [path/to/find_files_bench]
#   default binary: build/release/bench/find_files_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_FIND_FILES_BENCH_DIR picks the folder for both fixtures (default: a fresh one under
# /tmp, removed at the end unless KEEP=1). RUNS sets the number of timed runs (default 10),
# TEXT the searched text (default pthread_mutex_t), PAIRS the pairs (0: none), IN_PROCESS=0
# leaves out the Google Benchmark figures, RESULTS=0 the hits kept as the results keep them (for
# a benchmark built before it could), PROGRAM_SIDE=0 the real program (PROGRAM picks it;
# default build/release/src/app/tessaline; PERF=PREFIX records it with perf). ripgrep comes
# with scripts/install-deps --bench.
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
if [ "${RESULTS:-1}" = 1 ]; then
  "$bench" --results '*.txt' "$tree" >"$out/results"
  same_set "names kept as results" "$out/find" "$out/results"
fi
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

# The pairs of compare_pairs, each command also run on an empty folder right after: what
# starting the process costs (for the benchmark, loading some forty libraries, which the program
# pays once and not per search) is then taken off each side's medians as well.
#   pairs_less_startup PAIRS FOLDER ANCHOR_NAME ANCHOR_COMMAND OUR_NAME OUR_COMMAND
# where @DIR@ in the commands stands for the folder searched, or the empty one.
pairs_less_startup() {
  local pairs=$1 folder=$2 anchor_name=$3 anchor_cmd=$4 our_name=$5 our_cmd=$6 log i side cmd
  log="$(mktemp)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in $(seq "$pairs"); do
    for side in anchor ours; do
      if [ "$side" = anchor ]; then cmd=$anchor_cmd; else cmd=$our_cmd; fi
      # grep finds nothing in the empty folder, and says so by its status.
      /usr/bin/time -f "$side %e %U %S %M" -a -o "$log" bash -c "${cmd//@DIR@/$folder}" \
        >/dev/null || true
      /usr/bin/time -f "$side-empty %e %U %S %M" -a -o "$log" bash -c "${cmd//@DIR@/$out/empty}" \
        >/dev/null || true
    done
  done
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$log" "$anchor_name" "$our_name" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 5:
        side, wall, user, system, rss = parts
        rows.setdefault(side, []).append((float(wall), float(user) + float(system), int(rss) / 1024))
med = lambda side, k: statistics.median(r[k] for r in rows[side])
names = {"anchor": sys.argv[2], "ours": sys.argv[3]}
print(f"medians of {len(rows['ours'])} pairs:")
print(f"  {'':40} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
for side in ("anchor", "ours"):
    print(f"  {names[side]:40} {med(side, 0):8.3f} {med(side, 1):8.3f} {med(side, 2):8.1f}")
ratio = lambda k: med("ours", k) / max(med("anchor", k), 1e-9)
print(f"  {'ours / anchor':40} {ratio(0):7.2f}x {ratio(1):7.2f}x {ratio(2):7.2f}x")
for side in ("anchor", "ours"):
    print(f"  {names[side] + ', empty folder':40} {med(side + '-empty', 0):8.3f} "
          f"{med(side + '-empty', 1):8.3f}")
less = lambda side, k: med(side, k) - med(side + "-empty", k)
less_ratio = lambda k: less("ours", k) / max(less("anchor", k), 1e-9)
print(f"  {'ours / anchor, start-up taken off':40} {less_ratio(0):7.2f}x {less_ratio(1):7.2f}x")
PY
  rm -f -- "$log"
}

if [ "${PAIRS:-7}" -gt 0 ]; then
  echo
  echo "== names, alternating pairs"
  pairs_less_startup "${PAIRS:-7}" "$tree" "find -name -printf" \
    "find @DIR@ -name '*.txt' -printf '%s %T@\\n'" "find_files_bench --names" \
    "'$bench' --names '*.txt' @DIR@"
  if [ "${RESULTS:-1}" = 1 ]; then
    echo
    echo "== names kept as the results panel keeps them (no window), alternating pairs"
    pairs_less_startup "${PAIRS:-7}" "$tree" "find -name -printf" \
      "find @DIR@ -name '*.txt' -printf '%s %T@\\n'" "find_files_bench --results" \
      "'$bench' --results '*.txt' @DIR@"
  fi
  echo
  echo "== contents, alternating pairs"
  pairs_less_startup "${PAIRS:-7}" "$include" "grep -rliF" "grep -rliF -- '$text' @DIR@" \
    "find_files_bench --icontents" "'$bench' --icontents '$text' @DIR@"
fi

# The real program, from the Enter that starts the search in its dialog to the last hits shown:
# the name search in the Find Files dialog beside find -printf over the same tree, and the
# contents search in the Search in Files dialog beside grep -rliF; with the GUI thread's share
# of the name search beside that of listing a folder of 20,000 files (entered with Enter), which
# the search's must not exceed. PERF=PREFIX also records each search with perf record -g (every
# thread of the program, from the Enter to the hits shown) into PREFIX-names-N and
# PREFIX-contents-N; PERF_ARGS replaces perf's options (default -g -F 2000).
program_side() {
  need_program
  build_key_helper
  private_program_home
  local names contents
  names=$(wc -l <"$out/find")
  contents=$(wc -l <"$out/grep")
  echo
  echo "== the real program: Enter in its dialog to the hits shown ('*.txt': $names;" \
    "'$text', case ignored: $contents)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  drive_program "$program" "$dir" "$tree" "$names" "${PAIRS:-7}" "$include" "$text" "$contents" \
    <<'PY'
import statistics, threading
program, work, tree_dir, expected, pairs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
include_dir, text, expected_contents = sys.argv[6], sys.argv[7], int(sys.argv[8])
perf_prefix = os.environ.get("PERF", "")
perf_args = os.environ.get("PERF_ARGS", "-g -F 2000")
empty = os.path.join(work, "empty")
os.makedirs(empty, exist_ok=True)
above = os.path.join(work, "above")
flat = os.path.join(above, "flat")
if not os.path.isdir(flat):
    os.makedirs(flat)
    for n in range(20000):
        open(os.path.join(flat, "f%05d.txt" % n), "w").close()

# Settled: no processor time used by the program itself for half a second.
class SearchProgram(SettlingProgram):
    quiet, whole_tree = 0.5, False

# Under PERF the program runs below perf record, its events off until enable() (perf's control
# fifo), so that the record holds every thread the search starts and nothing else.
class RecordedProgram(SearchProgram):
    def __init__(self, left, record):
        self.control = os.path.join(work, "perf-control")
        self.ack = os.path.join(work, "perf-ack")
        for fifo in (self.control, self.ack):
            if os.path.exists(fifo):
                os.remove(fifo)
            os.mkfifo(fifo)
        wrapper = os.path.join(work, "perf-wrapper")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec perf record -q {perf_args} --delay=-1 "
                    f"--control fifo:{self.control},{self.ack} -o {record} -- {program}\n")
        os.chmod(wrapper, 0o755)
        super().__init__(wrapper, left, empty)
        self.perf = self.child
        self.control_file = open(self.control, "w")
        self.ack_file = open(self.ack)

    def found_program(self):
        below = [p for p in tree(self.perf.pid) if p != self.perf.pid]
        if below:
            self.pid = below[0]

    def command(self, word):
        self.control_file.write(word + "\n")
        self.control_file.flush()
        self.ack_file.readline()

    def end(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except OSError:
            pass
        super().end()

recorded = {"names": 0, "contents": 0}

def started(left, kind=None):
    if perf_prefix and kind:
        recorded[kind] += 1
        prog = RecordedProgram(left, f"{perf_prefix}-{kind}-{recorded[kind]}")
    else:
        prog = SearchProgram(program, left, empty)
    if not prog.wait_log("first listing painted", 120, poll=0.01):
        print("  the program did not start:\n" + prog.log())
        prog.end()
        return None
    if isinstance(prog, RecordedProgram):
        prog.found_program()
    helper("focus", prog.pid)
    prog.settle()
    return prog

# One search in the real program: the dialog opened with chord, filled by typing (the name field
# has the keyboard; "Tab Tab" reaches the contents field of Search in Files), then Enter. With
# dismiss, Esc instead: the same dialog closed without a search, what closing it costs the GUI
# thread (the windows it uncovers are drawn again where no compositor keeps them).
def ours(kind, dismiss=False):
    names = kind == "names"
    prog = started(tree_dir if names else include_dir, kind)
    if not prog:
        return None
    want = expected if names else expected_contents
    try:
        helper("key", "ctrl+shift+f" if names else "ctrl+shift+s")
        deadline = time.monotonic() + 30
        while helper("windows", prog.pid).stdout.strip() != "2" and time.monotonic() < deadline:
            time.sleep(0.02)
        helper("focus", prog.pid)
        prog.settle()
        if names:
            helper("type", "*.txt")
        else:
            helper("key", "Tab", "Tab")
            helper("type", text + "/i")
        prog.settle()
        offset = len(prog.log())
        base_rss = rss_mb([prog.pid])
        peak = [base_rss]
        recording = isinstance(prog, RecordedProgram)
        if recording:
            prog.command("enable")
        gui0, cpu0, t0 = thread_cpu(prog.pid), cpu([prog.pid]), time.monotonic()
        watching = threading.Event()
        def watch():
            while not watching.wait(0.02):
                peak[0] = max(peak[0], rss_mb([prog.pid]))
        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            if dismiss:
                helper("key", "Escape")
                deadline = time.monotonic() + 30
                while helper("windows", prog.pid).stdout.strip() != "1":
                    if time.monotonic() > deadline:
                        print("  the dialog did not close on Esc")
                        return None
                    time.sleep(0.01)
                prog.settle()
                return thread_cpu(prog.pid) - gui0
            helper("key", "Return")
            found = prog.wait_log(f"search finished: {want} matches", 300, offset, poll=0.005)
            # The event loop answers once what the last batch asked to be drawn is drawn.
            helper("ping", prog.pid, 30)
            wall = time.monotonic() - t0
            used = cpu([prog.pid]) - cpu0
        finally:
            watching.set()
            watcher.join()
            if recording:
                prog.command("disable")
        if not found:
            print(f"  the {kind} search did not finish with {want} matches:\n" + prog.log()[offset:])
            return None
        prog.settle()
        gui = thread_cpu(prog.pid) - gui0
        return wall, used, peak[0] - base_rss, gui, busiest(prog.log()[offset:])
    finally:
        prog.end()

def relist():
    # A relist of an unchanged folder ends on the worker (nothing differs), so the folder is
    # entered instead: the GUI thread takes all 20,000 entries and draws them.
    prog = started(above)
    if not prog:
        return None
    try:
        helper("key", "Down")
        prog.settle()
        gui0 = thread_cpu(prog.pid)
        offset = len(prog.log())
        helper("key", "Return")
        prog.settle()
        return thread_cpu(prog.pid) - gui0, busiest(prog.log()[offset:])
    finally:
        prog.end()

# A command under /usr/bin/time: the peak wait4 reports would be this script's own, copied by
# fork.
def anchor(command):
    timed = os.path.join(work, "anchor-time")
    t0 = time.monotonic()
    subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", timed, *command],
                   stdout=subprocess.DEVNULL)
    wall = time.monotonic() - t0
    user, system, peak = open(timed).read().split()[-3:]
    return wall, float(user) + float(system), int(peak) / 1024

find_command = ["find", tree_dir, "-name", "*.txt", "-printf", "%s %T@\\n"]
grep_command = ["grep", "-rliF", "--", text, include_dir]
rows = {"find": [], "names": [], "grep": [], "contents": [], "relist": [],
        "names-dismissed": [], "contents-dismissed": []}
for _ in range(pairs):
    rows["find"].append(anchor(find_command))
    result = ours("names")
    if result:
        rows["names"].append(result)
    rows["grep"].append(anchor(grep_command))
    result = ours("contents")
    if result:
        rows["contents"].append(result)
    result = relist()
    if result:
        rows["relist"].append(result)
    for kind in ("names", "contents"):
        result = ours(kind, dismiss=True)
        if result is not None:
            rows[kind + "-dismissed"].append(result)
med = lambda side, k: statistics.median(r[k] for r in rows[side])
print(f"medians of {pairs} pairs (peak MB: the tool's peak, the program's growth):")
print(f"  {'':36} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
for anchor_side, ours_side, anchor_name, ours_name in (
        ("find", "names", "find -name -printf", "tessaline Find Files"),
        ("grep", "contents", "grep -rliF", "tessaline Search in Files")):
    if not rows[ours_side]:
        continue
    print(f"  {anchor_name:36} {med(anchor_side, 0):8.3f} {med(anchor_side, 1):8.3f} "
          f"{med(anchor_side, 2):8.1f}")
    print(f"  {ours_name:36} {med(ours_side, 0):8.3f} {med(ours_side, 1):8.3f} "
          f"{med(ours_side, 2):8.1f}")
    ratio = lambda k: med(ours_side, k) / max(med(anchor_side, k), 1e-3)
    print(f"  {'ours / ' + anchor_name.split()[0]:36} {ratio(0):7.2f}x {ratio(1):7.2f}x "
          f"{ratio(2):7.2f}x")
    print(f"  GUI thread during the search: {med(ours_side, 3):.3f} s CPU, longest busy stretch "
          f"{max(r[4] for r in rows[ours_side]):.0f} ms")
if rows["relist"]:
    print(f"  GUI thread entering a folder of 20,000 files: {med('relist', 0):.3f} s CPU, longest "
          f"busy stretch {max(r[1] for r in rows['relist']):.0f} ms")
# The search's own share: the Enter closes the dialog too, which a folder entered from the
# panel does not do.
for side, name in (("names", "Find Files"), ("contents", "Search in Files")):
    if not rows[side + "-dismissed"]:
        continue
    dismissed = statistics.median(rows[side + "-dismissed"])
    print(f"  GUI thread closing the {name} dialog with Esc, no search: {dismissed:.3f} s CPU")
    if rows[side] and rows["relist"]:
        own = med(side, 3) - dismissed
        print(f"  the search less the dialog's closing: {own:.3f} s CPU, "
              f"{own / max(med('relist', 0), 1e-3):.2f}x entering the folder")
PY
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
}
if [ "${PROGRAM_SIDE:-1}" = 1 ]; then program_side; fi

if [ "${IN_PROCESS:-1}" = 1 ]; then
  echo
  echo "in-process figures (Google Benchmark):"
  "$bench"
fi
