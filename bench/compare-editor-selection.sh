#!/usr/bin/env bash
# Selecting and copying the whole of a 30 MB text in the editor through the real program, two
# builds side by side in one run: a build from before a change (BEFORE) beside the current one
# (PROGRAM), their runs interleaved so that both meet the same load. Each run starts the program
# afresh (private X server and HOME, debug log on; compare-lib.sh) on a folder holding the text,
# opens it with F4 and waits until the program has settled; then, each step followed by settling:
#   ctrl+a             Ctrl+A, as a user presses it (XTest)
#   ctrl+c             Ctrl+C
#   paste primary      another program (xclip) pastes the primary selection
#   paste clipboard    xclip pastes the clipboard
#   ctrl+a, x          Ctrl+A again, then x typed over the whole text
#   ctrl+z             Ctrl+Z brings the text back
# Measured for each step: the GUI thread's processor seconds until the program settled, its
# longest "GUI thread busy for N ms" (stretches under 50 ms are not logged: 0), and the wall
# seconds until the program last used processor time (for a paste: until xclip ended, if later).
# Printed per step: the medians of each build, current over before, and whether every paste gave
# the file's bytes exactly.
#
# usage: BEFORE=path/to/old/tessaline bench/compare-editor-selection.sh
#   PROGRAM the current program (default build/release/src/app/tessaline); build both with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the targets tessaline tessaline-decoder.
#   RUNS the runs of each build (default 5).
# TSL_EDITOR_SELECTION_DIR picks the folder for the text (default: a fresh one under /tmp,
# removed at the end unless KEEP=1).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
need_program
need_before_program
command -v xclip >/dev/null || { echo "xclip is missing (scripts/install-deps --tests)" >&2; exit 2; }
use_fixture_dir TSL_EDITOR_SELECTION_DIR /tmp/tsl-editor-selection-XXXXXX
build_key_helper
private_program_home
echo "before:  $before"
echo "current: $program"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
drive_program "$before" "$program" "$dir" "${RUNS:-5}" <<'PY'
import statistics
before_program, current_program, work, runs = sys.argv[1:5]
runs = int(runs)
folder = os.path.join(work, "texts")
os.makedirs(folder, exist_ok=True)
path = os.path.join(folder, "large.txt")
if not os.path.exists(path):
    # Characters of two, three and four bytes; every seventh line ends with CR LF.
    lines = "".join(f"line {i} caf\u00e9 \u2014 \U0001f4c4 end" + ("\r\n" if i % 7 == 6 else "\n")
                    for i in range(100000)).encode()
    with open(path, "wb") as out:
        while out.tell() < (30 << 20):
            out.write(lines)
text = open(path, "rb").read()
steps = ["ctrl+a", "ctrl+c", "paste primary", "paste clipboard", "ctrl+a, x", "ctrl+z"]

def run(build):
    prog = SettlingProgram(build, folder, folder)
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print("  the program did not start:\n" + prog.log())
            return None
        helper("focus", prog.pid)
        prog.settle()
        offset = len(prog.log())
        helper("key", "Down", "F4")
        if not prog.wait_log("editor: large.txt painted", 120, offset):
            print("  the editor did not open:\n" + prog.log()[offset:][-3000:])
            return None
        helper("focus", prog.pid)
        prog.settle()
        found, exact = {}, True
        for step in steps:
            offset = len(prog.log())
            gui, t0 = thread_cpu(prog.pid), time.monotonic()
            ended = t0
            if step.startswith("paste"):
                pasted = subprocess.run(["xclip", "-o", "-selection", step.split()[1]],
                                        capture_output=True, timeout=300).stdout
                ended = time.monotonic()
                exact = exact and pasted == text
            elif step == "ctrl+a, x":
                helper("key", "ctrl+a")
                prog.settle(300)
                gui, t0 = thread_cpu(prog.pid), time.monotonic()
                offset = len(prog.log())
                helper("type", "x")
                ended = t0
            else:
                helper("key", step)
            prog.settle(300)
            wall = max(prog.settled_at, ended) - t0
            found[step] = (wall, thread_cpu(prog.pid) - gui, busiest(prog.log()[offset:]))
        return found, exact
    finally:
        prog.end()

rows = {"before": [], "current": []}
exact = {"before": True, "current": True}
for _ in range(runs):
    for name, build in (("before", before_program), ("current", current_program)):
        result = run(build)
        if result:
            rows[name].append(result[0])
            exact[name] = exact[name] and result[1]
print(f"medians of {len(rows['before'])} and {len(rows['current'])} runs, 30 MB of text "
      f"({len(text)} bytes):")
print(f"  {'step':18} {'build':8} {'wall s':>8} {'GUI CPU s':>10} {'busy ms':>8}")
for step in steps:
    med = lambda name, k: statistics.median(r[step][k] for r in rows[name]) if rows[name] else 0
    for name in ("before", "current"):
        print(f"  {step:18} {name:8} {med(name, 0):8.3f} {med(name, 1):10.3f} {med(name, 2):8.0f}")
    ratio = lambda k: med("current", k) / max(med("before", k), 1e-3)
    print(f"  {step:18} {'ratio':8} {ratio(0):7.2f}x {ratio(1):9.2f}x {ratio(2):7.2f}x")
for name in ("before", "current"):
    print(f"  every paste of {name} gave the file's bytes: {'yes' if exact[name] else 'no'}")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
