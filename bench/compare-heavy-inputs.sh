#!/usr/bin/env bash
# Heavy and unusual inputs through the real program, keys sent as a user sends them (XTest, to
# whatever window has the keyboard): how long the GUI thread is kept from its event loop by a
# large text, a sparse file, a pipe, a device, a comma bomb, a PDF of 10,000 pages, a search of
# 200,000 entries and a burst of 10,000 changes. Each row starts the program afresh on a private
# X server with a private HOME and the debug log on, puts the panel on the input, sends the key
# and waits until the GUI thread has settled (at most two clock ticks of processor time over
# SETTLE seconds, default 1). It
# prints per step:
#   wall     seconds from the key until the GUI thread last used processor time
#   gui cpu  the GUI thread's processor seconds over that span (/proc/PID/task/PID/schedstat)
#   busy     the longest "GUI thread busy for N ms" the program logged over it
#   answers  whether the window then answers a ping from the event loop within 5 s
#   rss      the program's resident memory then, in MB (VmRSS)
# The PDF rows measure the step onto the document too, up to the web page made ready while
# the cursor rests there, and F3 up to the first page drawn.
# The idle rows print the GUI thread's processor seconds over IDLE seconds (default 10) in which
# no key is sent: a 100,000-entry folder shown, and a 10,000-page PDF loading in the quick view.
# The goal: busy at most 100 ms and gui cpu at most 0.5 s for every input (a web page's own
# processes apart); each burst of changes at most the gui cpu of one full relist (Ctrl+R) of the
# folder after the same burst, made unseen with the watching of directories off.
#
# usage: bench/compare-heavy-inputs.sh [ROW...]   (default all) with ROW one of c-source,
#   short-log, short-log-edit, short-log-diff, run-output, big-log, csv-quick, csv-view,
#   sparse-log, sparse-10g, fifo, device, commas, one-line, pdf-first, pdf-10000,
#   pdf-10000-quick, hex, find-files, find-contents, burst, idle-folder, idle-pdf,
#   line-1mb-quick, line-1mb-view, line-4mb-quick, line-4mb-view, line-6mb-quick,
#   line-6mb-view, json-deep-quick, json-deep-view, copy-6mb, copy-script-tgz, copy-17mib
# The copy rows open the text with F3, press End, then measure Ctrl+A, Ctrl+C and a paste of it
# by another program (xclip -o) from the clipboard and from the primary selection, and print how
# long each paste took, and a paste again, beside the time xclip -i takes to serve the same bytes
# (the X server's first transfer of a size is the slower; PASTE_ORDER="primary clipboard" swaps
# the pastes, PASTE_PROFILE=PREFIX records the GUI thread over each with perf), then twenty
# pastes from the clipboard at once.
#   PROGRAM picks the program (default build/release/src/app/tessaline; build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the target tessaline); SHIM=1 measures the
#   busy stretches of a program built before it logged them (bench/gui_busy_shim.c)
# SHOTS=FOLDER keeps a picture of the screen after each step there; STEP_TIMEOUT (default 600)
# bounds the seconds one step may take to settle.
# TSL_HEAVY_DIR picks the folder for the inputs (default: a fresh one under /tmp, removed at
# the end unless KEEP=1); the sparse files take almost no disk, the rest about 1 GB.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
need_program
use_fixture_dir TSL_HEAVY_DIR /tmp/tsl-heavy-XXXXXX
build_key_helper
shim=
if [ "${SHIM:-0}" = 1 ]; then
  shim="$dir/gui_busy_shim.so"
  # shellcheck disable=SC2046
  cc -O2 -shared -fPIC "$here/bench/gui_busy_shim.c" -o "$shim" $(pkg-config --cflags --libs glib-2.0)
fi

bench_python "$dir" "$@" <<'PY'
import random
root, rows = sys.argv[1], sys.argv[2:]
# The folders each row needs: only those of the rows asked for are made.
needs = {"c-source": ["c-source"], "short-log": ["short-log"], "short-log-edit": ["short-log"],
         "short-log-diff": ["diff-logs"], "run-output": ["run-output"], "big-log": ["big-log"],
         "csv-quick": ["csv"], "csv-view": ["csv"], "sparse-log": ["sparse-log"],
         "sparse-10g": ["sparse-10g"], "fifo": ["fifo"], "device": ["device"],
         "commas": ["commas"], "one-line": ["one-line"], "pdf-first": ["pdf-first"],
         "pdf-10000": ["pdf-10000"], "pdf-10000-quick": ["pdf-10000"], "hex": ["big-log"],
         "find-files": ["find-tree"], "find-contents": ["find-include"], "burst": ["big-folder"],
         "idle-folder": ["big-folder"], "idle-pdf": ["pdf-10000"],
         "line-1mb-quick": ["line-1mb"], "line-1mb-view": ["line-1mb"],
         "line-4mb-quick": ["line-4mb"], "line-4mb-view": ["line-4mb"],
         "line-6mb-quick": ["line-6mb"], "line-6mb-view": ["line-6mb"],
         "json-deep-quick": ["json-deep"], "json-deep-view": ["json-deep"],
         "copy-6mb": ["line-6mb"], "copy-script-tgz": ["script-tgz"],
         "copy-17mib": ["text-17mib"]}
wanted = {f for r in (rows or needs) for f in needs.get(r, [])}
def folder(name):
    path = os.path.join(root, "in", name)
    os.makedirs(path, exist_ok=True)
    return path
def made(path):
    # A path not wanted counts as made.
    name = os.path.relpath(path, os.path.join(root, "in")).split(os.sep)[0]
    return os.path.exists(path) or name not in wanted

# A C source of 32 MiB: ordinary lines of code.
p = os.path.join(folder("c-source"), "big.c")
if not made(p):
    rng = random.Random(1)
    lines = [f"static int function_{i}(int value) {{ return value * {rng.randrange(1000)} + {i}; }}\n"
             for i in range(4000)]
    block = "".join(lines).encode()
    with open(p, "wb") as out:
        while out.tell() < 32 << 20:
            out.write(block)
        out.truncate(32 << 20)
# A log of 200,000 short lines (2 MB).
p = os.path.join(folder("short-log"), "short.log")
if not made(p):
    with open(p, "w") as out:
        out.writelines(f"line {i:06d}\n" for i in range(200000))
# Two logs of 200,000 lines under one name, every fourth line of the second changed: a report
# of some 200,000 lines.
for side in ("a", "b"):
    p = os.path.join(folder("diff-logs"), side, "same.log")
    if not made(p):
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as out:
            out.writelines(f"line {i:06d}{' changed' if side == 'b' and i % 4 == 0 else ''}\n"
                           for i in range(200000))
# A program that writes 200,000 short lines.
p = os.path.join(folder("run-output"), "lines.sh")
if not made(p):
    with open(p, "w") as out:
        out.write("#!/bin/sh\nseq -f 'line %06g' 200000\n")
    os.chmod(p, 0o755)
# A log of 705 MiB.
p = os.path.join(folder("big-log"), "big.log")
if not made(p):
    block = "".join(f"2026-12-16 12:00:{i % 60:02d} host service[{i}]: request {i} took {i % 97} ms\n"
                    for i in range(20000)).encode()
    with open(p, "wb") as out:
        while out.tell() < 705 << 20:
            out.write(block)
        out.truncate(705 << 20)
# A table of 1,000,000 rows.
p = os.path.join(folder("csv"), "rows.csv")
if not made(p):
    with open(p, "w") as out:
        out.write("id,name,amount,date\n")
        out.writelines(f"{i},name {i},{i * 7 % 1000}.{i % 100:02d},2026-12-{i % 28 + 1:02d}\n"
                       for i in range(1000000))
# 4 GiB: 1,000 lines of text, a hole, one last line.
p = os.path.join(folder("sparse-log"), "sparse.log")
if not made(p):
    with open(p, "wb") as out:
        out.writelines(f"first part, line {i}\n".encode() for i in range(1000))
        last = b"the very last line\n"
        out.seek((4 << 30) - len(last))
        out.write(last)
# 10 GB that starts with text, the rest a hole.
p = os.path.join(folder("sparse-10g"), "sparse.txt")
if not made(p):
    with open(p, "wb") as out:
        out.writelines(f"text at the start, line {i}\n".encode() for i in range(100))
        out.truncate(10 * 1000 ** 3)
# A named pipe nobody writes to.
p = os.path.join(folder("fifo"), "pipe")
if not made(p):
    os.mkfifo(p)
# A character device (the zero device), where this user may make one.
p = os.path.join(folder("device"), "zero")
if not made(p):
    try:
        os.mknod(p, 0o666 | 0o020000, os.makedev(1, 5))
    except PermissionError:
        pass
# One line of 50,000,000 commas.
p = os.path.join(folder("commas"), "commas.csv")
if not made(p):
    with open(p, "wb") as out:
        for _ in range(50):
            out.write(b"," * 1000000)
        out.write(b"\n")
# One line of 32 MiB.
p = os.path.join(folder("one-line"), "one-line.txt")
if not made(p):
    with open(p, "wb") as out:
        word = b"word " * 1024
        for _ in range((32 << 20) // len(word)):
            out.write(word)
# Texts of one line under 16 MiB, as minified scripts and data files are: "ab " over and over
# (1, 4 and 6 MB), and a JSON text of 1,000,000 objects each nested in the one before, too deep
# to lay out (6 MB).
for name, count in (("line-1mb", 350000), ("line-4mb", 1400000), ("line-6mb", 2000000)):
    p = os.path.join(folder(name), "one-line.txt")
    if not made(p):
        with open(p, "wb") as out:
            out.write(b"ab " * count)
# A minified script of 4 MB, the one member of a tar.gz; and a text of 17 MiB in lines, shown a
# window at a time.
p = os.path.join(folder("script-tgz"), "script.tar.gz")
if not made(p):
    import io, tarfile
    script = b"var a=b+c;" * 400000
    with tarfile.open(p, "w:gz") as tar:
        info = tarfile.TarInfo("script.min.js")
        info.size = len(script)
        info.mtime = 1700000000
        tar.addfile(info, io.BytesIO(script))
p = os.path.join(folder("text-17mib"), "large.txt")
if not made(p):
    block = "".join(f"line {i} caf\u00e9 \u2014 end\n" for i in range(20000)).encode()
    with open(p, "wb") as out:
        while out.tell() < 17 << 20:
            out.write(block)
p = os.path.join(folder("json-deep"), "nested.json")
if not made(p):
    with open(p, "wb") as out:
        out.write(b'{"a":' * 1000000 + b"1" + b"}" * 1000000)

# PDF documents of 1 and 10,000 pages, each page a line of text.
p = os.path.join(folder("pdf-first"), "one.pdf")
if not made(p):
    write_pdf(p, 1)
p = os.path.join(folder("pdf-10000"), "pages.pdf")
if not made(p):
    write_pdf(p, 10000)

# 200,000 entries, 20,000 of them named *.hit, for Find Files.
p = os.path.join(root, "in", "find-tree")
if not made(p):
    for d in range(200):
        sub = os.path.join(p, f"dir{d:03d}")
        os.makedirs(sub)
        for f in range(999):
            open(os.path.join(sub, f"file{f:03d}" + (".hit" if f % 10 == 0 else ".txt")), "w").close()
# A copy of /usr/include (about 140 MB) for Search in Files.
p = os.path.join(root, "in", "find-include", "include")
if not made(p):
    os.makedirs(os.path.dirname(p), exist_ok=True)
    subprocess.run(["cp", "-a", "/usr/include", p], check=True)
# A folder of 100,000 entries for the change burst and the relist.
p = os.path.join(folder("big-folder"), "entries")
if not made(p):
    os.makedirs(p)
    for i in range(100000):
        open(os.path.join(p, f"entry-{i:06d}.txt"), "w").close()
os.makedirs(os.path.join(root, "in", "empty"), exist_ok=True)
PY

private_program_home
drive_program "$program" "$dir" "${SETTLE:-1}" "$shim" "$@" <<'PY'
import re
program, work, settle, shim = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
wanted = sys.argv[5:]
inputs = os.path.join(work, "in")
busy_line = re.compile(r"GUI thread busy for ([0-9]+) ms")

class HeavyProgram(Program):
    def __init__(self, left, right, session=None):
        env = {}
        if shim:
            # A sanitized program's runtime wants to be loaded first; the shim needs nothing of it.
            env["LD_PRELOAD"] = shim
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=0"
        super().__init__(program, left, right, env, session)

    # The GUI thread's processor seconds.
    def cpu(self):
        return thread_cpu(self.pid)

    # The settling of the GUI thread: at most two clock ticks over settle seconds (a caret's
    # blink is not work). restart() begins watching; sample() returns whether it has settled.
    def restart(self):
        self.window_cpu, self.window_start = self.cpu(), time.monotonic()

    def sample(self):
        now_cpu = self.cpu()
        if now_cpu - self.window_cpu > 2.0 / tick + 1e-9:
            self.window_cpu, self.window_start = now_cpu, time.monotonic()
            return False
        return time.monotonic() - self.window_start >= settle

    # Waits until the GUI thread has settled; returns when the settled span began, or None when
    # the time-out passed first or the program ended.
    def until_idle(self, timeout, restart=True):
        if restart:
            self.restart()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.025)
            if self.child.poll() is not None:
                return None
            if self.sample():
                return self.window_start
        return None

    def windows(self):
        return int(helper("windows", self.pid).stdout.strip() or 0)

    def answers(self, seconds=5):
        return helper("ping", self.pid, seconds, timeout=seconds + 10).returncode == 0

def keys_to(*chords):
    helper("key", *chords)

# The process's resident memory in MB; nan once it is gone.
def memory_mb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1)) / 1024
    except (OSError, AttributeError):
        return float("nan")

# One measured step: the action (keys, typing, a shell job), then until the GUI thread is idle.
def measure(prog, label, action, wait_for=None, timeout=float(os.environ.get("STEP_TIMEOUT", "600"))):
    offset = len(prog.log())
    cpu0, t0 = prog.cpu(), time.monotonic()
    prog.restart()
    action()
    # wait_for may be a function, asked once the action is done: a text the action decides.
    if callable(wait_for):
        wait_for = wait_for()
    waited = prog.wait_log(wait_for, timeout, after=offset) if wait_for else True
    idle = prog.until_idle(timeout, restart=False)
    cpu = prog.cpu() - cpu0
    wall = (idle - t0) if idle else float("nan")
    answers = prog.answers() if prog.child.poll() is None else False
    busy = [int(m) for m in busy_line.findall(prog.log()[offset:])]
    longest = max(busy) if busy else 0
    rss = memory_mb(prog.pid)
    note = "" if waited else f' (no "{wait_for}")'
    if idle is None:
        note += " (not idle in time)"
    if os.environ.get("SHOTS"):
        os.makedirs(os.environ["SHOTS"], exist_ok=True)
        shot = re.sub(r"[^A-Za-z0-9]+", "-", label).strip("-") + ".png"
        subprocess.run(["import", "-window", "root", os.path.join(os.environ["SHOTS"], shot)],
                       capture_output=True, timeout=60)
    print(f"  {label:<44} {wall:8.2f} {cpu:8.3f} {longest:8d}  {'yes' if answers else 'NO':>7}"
          f" {rss:6.0f}{note}", flush=True)
    return answers

def start(folder, right="empty", session=None):
    prog = HeavyProgram(os.path.join(inputs, folder), os.path.join(inputs, right), session)
    if not prog.wait_log("first listing painted", 120):
        print(f"  the program did not start:\n{prog.log()}")
        prog.end()
        return None
    prog.focus()
    prog.until_idle(60)
    return prog

# The key, then the keyboard to the window it opens, as a user's next keys would go there; a
# program that settles without opening one (it refused the file in its own window, or hangs)
# keeps the keyboard where it was.
def open_step(prog, key):
    before = prog.windows()
    keys_to(key)
    deadline = time.monotonic() + 60
    while prog.windows() <= before and time.monotonic() < deadline and not prog.sample():
        time.sleep(0.025)
    prog.focus()

# rests_on: what the log says once the cursor resting on the file has readied its view (a web
# page made ahead); the step to the file is measured up to it. shown: what it says once the key
# has shown the file.
def viewer_row(name, folder, key, end_keys=None, release=None, rests_on=None, shown=None,
               session=None):
    prog = start(folder, session=session)
    if not prog:
        return
    if rests_on:
        measure(prog, f"{name}: Down, resting on it", lambda: keys_to("Down"), wait_for=rests_on,
                timeout=60)
    else:
        keys_to("Down")
        prog.until_idle(60)
    ok = measure(prog, f"{name}: {key}", lambda: open_step(prog, key), wait_for=shown)
    if not ok and release:
        release()
        measure(prog, f"{name}: after the pipe is written to", lambda: None)
    if end_keys:
        measure(prog, f"{name}: then {end_keys}", lambda: keys_to(end_keys))
    prog.end()

# Both panels' cursors on the same name, Shift+F12 up to the whole report painted, then the
# jump to its end.
def diff_row(name, left, right, session=None):
    prog = start(left, right, session)
    if not prog:
        return
    keys_to("Down", "Tab", "Down", "Tab")
    prog.until_idle(60)
    measure(prog, f"{name}: Shift+F12", lambda: open_step(prog, "shift+F12"),
            wait_for="diff window: report painted")
    measure(prog, f"{name}: then ctrl+End", lambda: keys_to("ctrl+End"))
    prog.end()

def quick_view_row(name, folder):
    prog = start(folder)
    if not prog:
        return
    keys_to("Down", "Tab")
    prog.until_idle(60)
    measure(prog, f"{name}: quick view (Alt+R)", lambda: keys_to("alt+r"))
    prog.end()

# The quick view on in the other panel, then the cursor onto the one file of folder up to its
# first screen shown, and End in the quick view (given 30 s: a pane narrower than the rows keeps
# repainting now and then while its last row is shown, whatever the text).
def quick_landing_row(name, folder):
    prog = start(folder)
    if not prog:
        return
    keys_to("Tab", "alt+r", "Tab")
    prog.until_idle(60)
    measure(prog, f"{name}: quick view, cursor onto it", lambda: keys_to("Down"),
            wait_for="source pane shows lines 1..")
    keys_to("Tab")
    prog.until_idle(60)
    measure(prog, f"{name}: then End in the quick view", lambda: keys_to("End"), timeout=30)
    prog.end()

def release_fifo(path):
    # Only a reader that waits in its open lets this open succeed: never blocks.
    def release():
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return
        os.write(fd, b"a line\n")
        os.close(fd)
    return release

def find_files_row():
    prog = start("find-tree")
    if not prog:
        return
    def search():
        before = prog.windows()
        keys_to("ctrl+shift+f")
        deadline = time.monotonic() + 60
        while prog.windows() <= before and time.monotonic() < deadline:
            time.sleep(0.05)
        prog.focus()
        helper("type", "*.hit")
        keys_to("Return")
    measure(prog, "find files: *.hit in 200,000 entries (20,000 hits)", search,
            wait_for="search finished")
    prog.end()

# Search in Files for a text in 140 MB of headers (a copy of /usr/include), from the keys to
# the hits on screen.
def find_contents_row():
    prog = start("find-include")
    if not prog:
        return
    def search():
        before = prog.windows()
        keys_to("ctrl+shift+s")
        deadline = time.monotonic() + 60
        while prog.windows() <= before and time.monotonic() < deadline:
            time.sleep(0.05)
        prog.focus()
        keys_to("Tab", "Tab")
        helper("type", "pthread_mutex_t")
        keys_to("Return")
    measure(prog, "search in files: a text in /usr/include's copy", search,
            wait_for="search finished")
    prog.end()

# The three bursts another program makes in the 100,000-entry folder, each undone by the next
# or at the end: 10,000 files created, the same 10,000 removed, and a mixed one of 3,400 files
# created, 3,300 renamed and 3,300 removed across the whole folder. Each returns the number of
# entries the folder holds after it.
big_entries = os.path.join(inputs, "big-folder", "entries")
def burst_new():
    for i in range(10000):
        open(os.path.join(big_entries, f"new-{i:05d}.txt"), "w").close()
    return 110000
def burst_removed():
    for i in range(10000):
        os.remove(os.path.join(big_entries, f"new-{i:05d}.txt"))
    return 100000
mixed_renamed = range(0, 99000, 30)   # 3,300 entries renamed
mixed_removed = range(15, 99000, 30)  # and 3,300 others removed
def burst_mixed():
    for i in range(3400):
        open(os.path.join(big_entries, f"mixed-{i:05d}.txt"), "w").close()
    for i in mixed_renamed:
        os.rename(os.path.join(big_entries, f"entry-{i:06d}.txt"),
                  os.path.join(big_entries, f"moved-{i:06d}.txt"))
    for i in mixed_removed:
        os.remove(os.path.join(big_entries, f"entry-{i:06d}.txt"))
    return 100100
def undo_mixed():
    for i in range(3400):
        os.remove(os.path.join(big_entries, f"mixed-{i:05d}.txt"))
    for i in mixed_renamed:
        os.rename(os.path.join(big_entries, f"moved-{i:06d}.txt"),
                  os.path.join(big_entries, f"entry-{i:06d}.txt"))
    for i in mixed_removed:
        open(os.path.join(big_entries, f"entry-{i:06d}.txt"), "w").close()
bursts = [("10,000 new", burst_new), ("the 10,000 removed", burst_removed),
          ("the mixed burst", burst_mixed)]

# The panel's log line once a relist or a batch of changes has reached its rows ("..", too).
def rows_line(entries):
    return f"{big_entries}: {entries + 1} rows"

# Whether the program has an inotify watch on the folder: entering a folder of 100,000 entries
# leaves the GUI thread idle while a worker reads it, and the watch begins once it is shown.
def watches(pid, path):
    ino = f"{os.stat(path).st_ino:x}"
    for fd in os.listdir(f"/proc/{pid}/fdinfo"):
        try:
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                if re.search(rf"^inotify wd:\S+ ino:{ino} ", f.read(), re.M):
                    return True
        except OSError:
            pass
    return False

# The anchor, one full relist of the folder shown: with the watching of directories off, the
# burst is made unseen and Ctrl+R then lists the folder on a worker and the listing it delivers,
# different from the rows shown, replaces them (a Ctrl+R that finds the listing unchanged does
# almost nothing and would be no anchor). Then the same bursts followed by the watcher as they
# happen, measured from the first change until the GUI thread has settled.
def burst_row():
    for live in (False, True):
        prog = start("big-folder", session={"liveUpdate": live})
        if not prog:
            return
        keys_to("Down", "Return")
        deadline = time.monotonic() + 120
        while live and not watches(prog.pid, big_entries) and time.monotonic() < deadline:
            time.sleep(0.05)
        # The folder is shown once a Ctrl+R of it is done (the panel logs even an unchanged one).
        offset = len(prog.log())
        keys_to("ctrl+r")
        prog.wait_log("relisted " + rows_line(100000), 120, after=offset)
        prog.until_idle(120)
        try:
            for label, burst in bursts:
                if live:
                    entries = []
                    measure(prog, label + ", followed as they come", lambda: entries.append(burst()),
                            wait_for=lambda: rows_line(entries[0]) if entries else None)
                else:
                    entries = burst()
                    measure(prog, "full relist (Ctrl+R) after " + label, lambda: keys_to("ctrl+r"),
                            wait_for=lambda: "relisted " + rows_line(entries))
        finally:
            prog.end()
            undo_mixed()

# A window of the kind kept too narrow for its minimap: the text has its own scroll bar then.
def narrow(kind):
    return {kind: {"w": 900, "h": 700}}

pdf_ready, pdf_shown = "web engine: page made", "PDF page 1 drawn"

# The GUI thread's processor seconds over a span with no key sent, after what opened it.
def idle_span(prog, label, action=lambda: None):
    seconds = float(os.environ.get("IDLE", "10"))
    offset = len(prog.log())
    action()
    cpu0 = prog.cpu()
    time.sleep(seconds)
    cpu = prog.cpu() - cpu0
    busy = [int(m) for m in busy_line.findall(prog.log()[offset:])]
    print(f"  {label:<44} {seconds:8.2f} {cpu:8.3f} {max(busy) if busy else 0:8d}  "
          f"{'yes' if prog.answers() else 'NO':>7} {memory_mb(prog.pid):6.0f}", flush=True)

# The program on folder, the chords sent and settled (within timeout seconds), then the idle
# span after action.
def idle_row(folder, chords, timeout, label, action=lambda: None):
    prog = start(folder)
    if not prog:
        return
    keys_to(*chords)
    prog.until_idle(timeout)
    idle_span(prog, label, action)
    prog.end()

# F3 on the text (into the archive first for a member), End, then Ctrl+A, Ctrl+C and the
# pastes, each measured after the program settles; then xclip -i serving the file's text, for the
# time a paste takes from a program that only serves it.
def copy_row(name, folder, shown, member=False):
    prog = start(folder)
    if not prog:
        return
    keys_to("Down")
    prog.until_idle(60)
    if member:
        keys_to("Return")
        prog.until_idle(60)
        keys_to("Down")
        prog.until_idle(60)
    offset = len(prog.log())
    open_step(prog, "F3")
    prog.wait_log(shown, 120, after=offset)
    prog.until_idle(60)
    # End, until the view says it shows the text's end: a key sent while the new window was not
    # yet given the keyboard went to the main window, and the copy keys after it too.
    end_shown = re.compile(r"(?:shows lines \d+\.\.(\d+) of (\d+)|shows bytes \d+\.\.(\d+) of (\d+))")
    def at_end(after):
        for m in end_shown.finditer(prog.log()[after:]):
            last, count = (m.group(1), m.group(2)) if m.group(1) else (m.group(3), m.group(4))
            if int(last) >= int(count) - 1:
                return True
        return False
    for _ in range(5):
        before = len(prog.log())
        keys_to("End")
        prog.until_idle(60)
        if at_end(before):
            break
        prog.focus()
    else:
        print(f"  {name}: End never showed the end; the keys go elsewhere", flush=True)
    measure(prog, f"{name}: Ctrl+A", lambda: keys_to("ctrl+a"))
    measure(prog, f"{name}: Ctrl+C", lambda: keys_to("ctrl+c"))
    took = {}
    def paste(which):
        def run():
            # PASTE_PROFILE=PREFIX: the GUI thread recorded by perf record -g over each paste,
            # into PREFIX-clipboard.data and PREFIX-primary.data.
            recorder = None
            if os.environ.get("PASTE_PROFILE"):
                recorder = subprocess.Popen(
                    ["perf", "record", "-q", "-g", "-F", "4000", "-t", str(prog.pid), "-o",
                     f"{os.environ['PASTE_PROFILE']}-{which}.data"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(0.5)
            t0 = time.monotonic()
            out = subprocess.run(["xclip", "-o", "-selection", which], capture_output=True,
                                 timeout=120).stdout
            took[which] = (time.monotonic() - t0, out)
            if recorder:
                recorder.send_signal(signal.SIGINT)
                recorder.wait()
        return run
    # A paste again, timed only: the X server's first transfer of a size costs it more.
    def again(which):
        t0 = time.monotonic()
        subprocess.run(["xclip", "-o", "-selection", which], capture_output=True, timeout=120)
        return time.monotonic() - t0
    for which in os.environ.get("PASTE_ORDER", "clipboard primary").split():
        measure(prog, f"{name}: pasted from the {which}", paste(which))
    repeated = {which: again(which) for which in took}
    # Twenty pastes from the clipboard at once: each arrives whole, the window answering.
    outs = [os.path.join(work, f"paste-{i}") for i in range(20)]
    def many():
        files = [open(out, "wb") for out in outs]
        pastes = [subprocess.Popen(["xclip", "-o", "-selection", "clipboard"], stdout=f,
                                   stderr=subprocess.DEVNULL) for f in files]
        for paste_, f in zip(pastes, files):
            paste_.wait(timeout=300)
            f.close()
    if "clipboard" in took:
        measure(prog, f"{name}: 20 pastes at once", many)
        whole = sum(os.path.getsize(out) == len(took["clipboard"][1]) for out in outs)
        print(f"  {'':4}20 pastes at once: {whole} of 20 whole", flush=True)
        for out in outs:
            os.remove(out)
    prog.end()
    if any(not out for _, out in took.values()):
        print("  a paste gave nothing; the program's log ends:\n" +
              "\n".join(prog.log().splitlines()[-25:]), flush=True)
    for which, (seconds, out) in took.items():
        print(f"  {'':4}xclip -o from the {which}: {seconds:.3f} s, again {repeated[which]:.3f} s,"
              f" for {len(out)} bytes", flush=True)
    if "clipboard" not in took:
        return
    # The same bytes served by xclip -i, in the foreground (-quiet) and ended here.
    source = os.path.join(work, "copied-text")
    with open(source, "wb") as out:
        out.write(took["clipboard"][1])
    server = subprocess.Popen(["xclip", "-i", "-quiet", "-selection", "clipboard", source],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and subprocess.run(
                ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                capture_output=True, timeout=30).returncode != 0:
            time.sleep(0.05)
        t0 = time.monotonic()
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                             timeout=120).stdout
        first = time.monotonic() - t0
        print(f"  {'':4}xclip -o from xclip -i serving the same text: {first:.3f} s, again "
              f"{again('clipboard'):.3f} s, for {len(out)} bytes", flush=True)
    finally:
        server.terminate()
        server.wait()
        os.remove(source)

rows = {
    "c-source": lambda: viewer_row("32 MiB C source", "c-source", "F3", "ctrl+End"),
    "short-log": lambda: viewer_row("2 MB log, 200,000 lines", "short-log", "F3", "ctrl+End"),
    "short-log-edit": lambda: viewer_row("2 MB log, 200,000 lines, editor", "short-log", "F4",
                                         "ctrl+End", shown="editor: short.log painted",
                                         session=narrow("editor")),
    "short-log-diff": lambda: diff_row("two 200,000-line logs, diff", "diff-logs/a",
                                       "diff-logs/b", narrow("diff")),
    "run-output": lambda: viewer_row("200,000 lines of a program's output", "run-output",
                                     "Return", "ctrl+Home"),
    "big-log": lambda: viewer_row("705 MiB log", "big-log", "F3", "ctrl+End"),
    "csv-quick": lambda: quick_view_row("1,000,000-row CSV", "csv"),
    "csv-view": lambda: viewer_row("1,000,000-row CSV", "csv", "F3", "End"),
    "sparse-log": lambda: viewer_row("4 GiB sparse log", "sparse-log", "F3", "ctrl+End"),
    "sparse-10g": lambda: viewer_row("10 GB sparse text", "sparse-10g", "F3", "ctrl+End"),
    "fifo": lambda: viewer_row("named pipe", "fifo", "F4",
                               release=release_fifo(os.path.join(inputs, "fifo", "pipe"))),
    "device": lambda: viewer_row("zero device", "device", "F4"),
    "commas": lambda: quick_view_row("one line of 50,000,000 commas", "commas"),
    "one-line": lambda: viewer_row("32 MiB one-line file", "one-line", "F4", "ctrl+End"),
    "pdf-first": lambda: viewer_row("first PDF", "pdf-first", "F3", rests_on=pdf_ready,
                                    shown=pdf_shown),
    "pdf-10000": lambda: viewer_row("10,000-page PDF", "pdf-10000", "F3", rests_on=pdf_ready,
                                    shown=pdf_shown),
    "pdf-10000-quick": lambda: quick_view_row("10,000-page PDF", "pdf-10000"),
    "hex": lambda: viewer_row("705 MiB log in the hex view", "big-log", "alt+F3", "slash"),
    "find-files": find_files_row,
    "find-contents": find_contents_row,
    "burst": burst_row,
    "idle-folder": lambda: idle_row("big-folder", ("Down", "Return"), 120,
                                    "100,000-entry folder shown, no key"),
    "idle-pdf": lambda: idle_row("pdf-10000", ("Down", "Tab"), 60,
                                 "10,000-page PDF loading in the quick view",
                                 lambda: keys_to("alt+r")),
    "line-1mb-quick": lambda: quick_landing_row("1 MB one-line text", "line-1mb"),
    "line-1mb-view": lambda: viewer_row("1 MB one-line text", "line-1mb", "F3", "End",
                                        shown="source pane shows lines 1.."),
    "line-4mb-quick": lambda: quick_landing_row("4 MB one-line text", "line-4mb"),
    "line-4mb-view": lambda: viewer_row("4 MB one-line text", "line-4mb", "F3", "End",
                                        shown="source pane shows lines 1.."),
    "line-6mb-quick": lambda: quick_landing_row("6 MB one-line text", "line-6mb"),
    "line-6mb-view": lambda: viewer_row("6 MB one-line text", "line-6mb", "F3", "End",
                                        shown="source pane shows lines 1.."),
    "json-deep-quick": lambda: quick_landing_row("6 MB JSON nested 1,000,000 deep",
                                                 "json-deep"),
    "json-deep-view": lambda: viewer_row("6 MB JSON nested 1,000,000 deep", "json-deep", "F3",
                                         "End", shown="source pane shows lines 1.."),
    "copy-6mb": lambda: copy_row("6 MB one-line text", "line-6mb", "source pane shows lines 1.."),
    "copy-script-tgz": lambda: copy_row("4 MB script in a tar.gz", "script-tgz",
                                        "source pane shows lines 1..", member=True),
    "copy-17mib": lambda: copy_row("17 MiB text", "text-17mib", "large text view shows bytes"),
}
print(f"{'':2}{'input and step':<44} {'wall s':>8} {'gui cpu':>8} {'busy ms':>8}  answers"
      f" {'rss MB':>6}")
for name, row in rows.items():
    if wanted and name not in wanted:
        continue
    if name == "device" and not os.path.exists(os.path.join(inputs, "device", "zero")):
        print("  zero device: skipped, this user may not make a device node")
        continue
    row()
print(f"load average after the run: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY
rm -rf "$home"
