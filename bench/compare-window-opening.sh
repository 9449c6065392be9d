#!/usr/bin/env bash
# Opening each kind of window through the real program, two builds side by side in one run: a
# build from before a change (BEFORE) beside the current one (PROGRAM), their runs interleaved
# case by case so that both meet the same load. The kinds: F3 on a PDF, an HTML page, a picture,
# a 50 MB text and a tar.gz; Alt+F3 on the 50 MB text; F4 on a 30 MB text and on a 32 MiB C
# source, whose lines the editor colours; Shift+F12 of two
# 15 MB texts; Find Files (Ctrl+Shift+F); and the progress of a copy of 5,000 files, from the
# Enter in its box.
# Each run starts the program afresh (private X server and HOME, debug log on; compare-lib.sh)
# and waits until it has settled; then, at a user's pace, either
#   settled: the keys that lead to the file (the cursor onto it), settled, then the opening key;
#   at once: those keys, the opening key and a Shift typed right after it, back to back (the
#            Shift is a key typed as the window opens, which does nothing wherever it lands).
# A new window is given the keyboard as soon as it shows, as a window manager gives it (the X
# server has none). Measured from the opening key:
#   open   seconds until the program logs that the window's content is painted (PDF page drawn,
#          picture shown, text shown, editor or diff report painted, copy finished), or, for a
#          kind that logs nothing then (the HTML page, the archive, Find Files), until the new
#          window shows and answers a ping from its event loop
#   idle   seconds until the program and the processes it started last used processor time
#          (then quiet for a second)
#   cpu    their processor seconds over that span; gui the GUI thread's share of it
#   busy   the longest "GUI thread busy for N ms" logged over it (stretches under 50 ms are not
#          logged: 0)
# Printed per case and pace: the medians of each build, current over before, and the runs.
#
# usage: BEFORE=path/to/old/tessaline bench/compare-window-opening.sh [CASE...]
#   CASE one of pdf, html, picture, text, archive, hex, editor, source, diff, find, copy (default
#   all)
#   PROGRAM the current program (default build/release/src/app/tessaline); build both with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the targets tessaline tessaline-decoder.
#   RUNS the runs of each build per case and pace (default 5), PACES "settled at-once" (default
#   both), RESULTS=FILE appends every run as a line of FILE (case pace build open idle cpu gui
#   busy), LOGS=FOLDER keeps each run's program log there (CASE-PACE-BUILD-N.log), ALSO="NAME=PATH
#   ..." interleaves more builds (a build with one change taken out, to tell its share), each
#   given beside the one before as current is.
# TSL_WINDOW_OPENING_DIR picks the folder for the inputs (default: a fresh one under /tmp,
# removed at the end unless KEEP=1); they take about 180 MB.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
need_program
need_before_program
use_fixture_dir TSL_WINDOW_OPENING_DIR /tmp/tsl-window-opening-XXXXXX
build_key_helper
private_program_home
echo "before:  $before"
echo "current: $program"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
drive_program "$before" "$program" "$dir" "${RUNS:-5}" "${PACES:-settled at-once}" "$@" <<'PY'
import shutil, statistics, struct, tarfile, threading, zlib
before_program, current_program, work, runs, paces = sys.argv[1:6]
runs, paces, wanted = int(runs), paces.split(), sys.argv[6:]
inputs = os.path.join(work, "in")

def folder(*parts):
    path = os.path.join(inputs, *parts)
    os.makedirs(path, exist_ok=True)
    return path

# Lines of text of about size bytes, each naming its number.
def write_lines(path, size, word):
    if os.path.exists(path):
        return
    block = "".join(f"{word} line {i:07d} of the text, with some words after it\n"
                    for i in range(10000)).encode()
    with open(path, "wb") as out:
        while out.tell() < size:
            out.write(block)
        out.truncate(size)

def write_png(path, width, height, rgb):
    if os.path.exists(path):
        return
    row = b"\0" + bytes(rgb) * width
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(row * height, 6)) + chunk(b"IEND", b""))

p = os.path.join(folder("pdf"), "doc.pdf")
if not os.path.exists(p):
    write_pdf(p, 20, lines=20)
p = os.path.join(folder("html"), "page.html")
if not os.path.exists(p):
    with open(p, "w") as out:
        out.write("<html><body>" + "".join(f"<p>Paragraph {i} of the page</p>" for i in range(400))
                  + "</body></html>")
write_png(os.path.join(folder("picture"), "flat.png"), 2000, 1500, (0x33, 0x66, 0xcc))
write_lines(os.path.join(folder("text"), "big.txt"), 50 << 20, "viewed")
write_lines(os.path.join(folder("editor"), "big.txt"), 30 << 20, "edited")
# Lines of C of size bytes, as editor_bench --make-fixture writes them.
def write_source(path, size):
    if os.path.exists(path):
        return
    lines, total, i = [], 0, 0
    while total < size - 200:
        line = f'  int value{i} = compute(value{i // 2}, "text {i % 97}");  // step {i}\n'
        lines.append(line)
        total += len(line)
        i += 1
    text = "".join(lines).encode()[:size - 1] + b"\n"
    with open(path, "wb") as out:
        out.write(text)

write_source(os.path.join(folder("source"), "source.c"), 32 << 20)
write_lines(os.path.join(folder("diff", "a"), "same.txt"), 15 << 20, "left")
write_lines(os.path.join(folder("diff", "b"), "same.txt"), 15 << 20, "right")
p = os.path.join(folder("archive"), "members.tar.gz")
if not os.path.exists(p):
    with tarfile.open(p, "w:gz") as tar:
        for i in range(300):
            data = f"member {i}\n".encode()
            info = tarfile.TarInfo(f"m{i:03d}.txt")
            info.size, info.mtime = len(data), 1700000000
            tar.addfile(info, __import__("io").BytesIO(data))
p = os.path.join(inputs, "copy", "files")
if not os.path.isdir(p):
    os.makedirs(p)
    for i in range(5000):
        with open(os.path.join(p, f"f{i:04d}.txt"), "w") as out:
            out.write(f"file {i}\n")
folder("find")
with open(os.path.join(inputs, "find", "a.txt"), "w") as out:
    out.write("a\n")
empty = folder("empty")
copy_target = os.path.join(work, "copy-target")

# Per case: the left and right folders; prep, chords each pressed and settled whatever the pace
# (the copy's box); lead, the chords to the file; the opening key; and what says the window is
# painted: a log text, or None for the window shown and answering.
cases = {
    "pdf": ("pdf", empty, [], ["Down"], "F3", "PDF page 1 drawn", "F3 on a 20-page PDF"),
    "html": ("html", empty, [], ["Down"], "F3", None, "F3 on an HTML page"),
    "picture": ("picture", empty, [], ["Down"], "F3", "a picture of", "F3 on a 2000x1500 PNG"),
    "text": ("text", empty, [], ["Down"], "F3", "large text view shows bytes",
             "F3 on a 50 MB text"),
    "archive": ("archive", empty, [], ["Down"], "F3", None, "F3 on a tar.gz of 300"),
    "hex": ("text", empty, [], ["Down"], "alt+F3", "hex view: big.txt opened",
            "Alt+F3 on a 50 MB text"),
    "editor": ("editor", empty, [], ["Down"], "F4", "editor: big.txt painted",
               "F4 on a 30 MB text"),
    "source": ("source", empty, [], ["Down"], "F4", "editor: source.c painted",
               "F4 on a 32 MiB C source"),
    "diff": ("diff/a", "diff/b", [], ["Down", "Tab", "Down", "Tab"], "shift+F12",
             "diff window: report painted", "Shift+F12, two 15 MB texts"),
    "find": ("find", empty, [], ["Down"], "ctrl+shift+f", None, "Find Files (Ctrl+Shift+F)"),
    "copy": ("copy", copy_target, ["Down", "F5"], [], "Return", "operation finished",
             "copy of 5,000 files, Enter"),
}

class OpeningProgram(SettlingProgram):
    def windows(self):
        return int(helper("windows", self.pid).stdout.strip() or 0)

# Gives each window of the program the keyboard as it shows, as a window manager does, until
# stopped.
class KeyboardGiver:
    def __init__(self, prog):
        self.prog, self.stop_ = prog, threading.Event()
        self.shown = prog.windows()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stop_.wait(0.01):
            now = self.prog.windows()
            if now > self.shown:
                helper("focus", self.prog.pid)
            self.shown = now

    def stop(self):
        self.stop_.set()
        self.thread.join()

# Waits (in the program prog, at most timeout seconds) until it shows more windows than count,
# then until its topmost window answers a ping.
def window_answers(prog, count, timeout=60):
    deadline = time.monotonic() + timeout
    while prog.windows() <= count:
        if time.monotonic() > deadline or prog.child.poll() is not None:
            return False
        time.sleep(0.005)
    return helper("ping", prog.pid, 30, timeout=40).returncode == 0

def one_run(program, case, pace, label):
    left, right, prep, lead, key, done, _ = cases[case]
    if case == "copy":
        shutil.rmtree(copy_target, ignore_errors=True)
        os.makedirs(copy_target)
    resolve = lambda p: p if os.path.isabs(p) else os.path.join(inputs, p)
    prog = OpeningProgram(program, resolve(left), resolve(right))
    giver = None
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print(f"  {case}: the program did not start:\n" + prog.log()[-2000:], flush=True)
            return None
        helper("focus", prog.pid)
        prog.settle()
        giver = KeyboardGiver(prog)
        for chord in prep:
            helper("key", chord)
            time.sleep(0.05)
            prog.settle()
        if pace == "settled":
            for chord in lead:
                helper("key", chord)
                prog.settle()
            keys = [key]
        else:
            keys = lead + [key, "shift"]
        offset, count, pids = len(prog.log()), prog.windows(), tree(prog.pid)
        cpu0, gui0 = cpu(pids), thread_cpu(prog.pid)
        t0 = time.monotonic()
        helper("key", *keys)
        if done:
            shown = prog.wait_log(done, 300, offset, poll=0.005)
        else:
            shown = window_answers(prog, count)
        opened = time.monotonic() - t0
        if not shown:
            print(f"  {case} {pace}: not shown ({done or 'no window'}):\n" +
                  prog.log()[offset:][-2000:], flush=True)
            return None
        settled = prog.settle(120)
        idle = prog.settled_at - t0 if settled else float("nan")
        used = cpu(set(tree(prog.pid)) | set(pids)) - cpu0
        gui = thread_cpu(prog.pid) - gui0
        return opened, max(idle, opened), used, gui, busiest(prog.log()[offset:])
    finally:
        if giver:
            giver.stop()
        prog.end()
        if os.environ.get("LOGS"):
            os.makedirs(os.environ["LOGS"], exist_ok=True)
            shutil.copy(prog.log_path, os.path.join(os.environ["LOGS"], label + ".log"))

names = {"before": before_program, "current": current_program}
for word in os.environ.get("ALSO", "").split():
    name, path = word.split("=", 1)
    names[name] = path
builds = list(names)
rows = {}
order = [c for c in cases if not wanted or c in wanted]
for i in range(runs):
    for pace in paces:
        for case in order:
            # Which build goes first turns, so none always meets another's leavings.
            for build in builds[i % len(builds):] + builds[:i % len(builds)]:
                result = one_run(names[build], case, pace, f"{case}-{pace}-{build}-{i + 1}")
                if result:
                    rows.setdefault((case, pace, build), []).append(result)
                    if os.environ.get("RESULTS"):
                        with open(os.environ["RESULTS"], "a") as out:
                            out.write(f"{case} {pace} {build} " +
                                      " ".join(f"{v:.4f}" for v in result) + "\n")
    print(f"  round {i + 1} of {runs} done, load {os.getloadavg()[0]:.1f}", flush=True)

print(f"\nmedians (runs of each build); ratio current / before; busy: the longest of all runs, ms")
print(f"  {'case':32} {'pace':8} {'n':>3} {'open b':>7} {'open c':>7} {'ratio':>6} "
      f"{'idle b':>7} {'idle c':>7} {'ratio':>6} {'cpu b':>6} {'cpu c':>6} {'ratio':>6} "
      f"{'gui b':>6} {'gui c':>6} {'busy b':>6} {'busy c':>6}")
for case, pace, build in ((c, p, b) for c in order for p in paces for b in builds[1:]):
    label = cases[case][6] if build == "current" else f"  {build}"
    b, c = rows.get((case, pace, "before"), []), rows.get((case, pace, build), [])
    if not b or not c:
        print(f"  {label:32} {pace:8} missing runs ({len(b)} before, {len(c)} {build})")
        continue
    med = lambda side, k: statistics.median(r[k] for r in side)
    ratio = lambda k: med(c, k) / max(med(b, k), 1e-3)
    print(f"  {label:32} {pace:8} {min(len(b), len(c)):3d} "
          f"{med(b, 0):7.3f} {med(c, 0):7.3f} {ratio(0):5.2f}x "
          f"{med(b, 1):7.3f} {med(c, 1):7.3f} {ratio(1):5.2f}x "
          f"{med(b, 2):6.2f} {med(c, 2):6.2f} {ratio(2):5.2f}x "
          f"{med(b, 3):6.2f} {med(c, 3):6.2f} "
          f"{max(r[4] for r in b):6.0f} {max(r[4] for r in c):6.0f}", flush=True)
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
