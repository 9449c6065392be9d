# Shared by the bench/compare-*.sh scripts; sourced, never run.

# Stops unless the benchmark binary exists.
need_bench() {
  if [ ! -x "$1" ]; then
    echo "no benchmark binary at $1" >&2
    exit 2
  fi
}

# Sets program to PROGRAM or the Release build's program; stops unless it exists.
need_program() {
  program="${PROGRAM:-$here/build/release/src/app/tessaline}"
  if [ ! -x "$program" ]; then
    echo "no program at $program" >&2
    exit 2
  fi
}

# Sets before to BEFORE, the program of the build to compare with; stops unless it exists.
need_before_program() {
  before="${BEFORE:-}"
  if [ -z "$before" ] || [ ! -x "$before" ]; then
    echo "BEFORE must name the program of the build to compare with" >&2
    exit 2
  fi
}

need_bsdtar() {
  if ! command -v bsdtar >/dev/null; then
    echo "bsdtar is missing (Debian package libarchive-tools)" >&2
    exit 2
  fi
}

# Sets dir to the folder named by the variable $1, or to a fresh one made from the mktemp
# template $2 and removed at exit (unless KEEP=1); exports the variable for the benchmark.
use_fixture_dir() {
  local var=$1 template=$2
  dir="${!var:-}"
  made_here=0
  if [ -z "$dir" ]; then
    dir="$(mktemp -d "$template")"
    made_here=1
  fi
  trap 'if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi' EXIT
  export "$var=$dir"
}

# Without hyperfine: the best of $1 runs of each command, in milliseconds.
best_of() {
  local runs=$1 cmd best start elapsed
  shift
  echo "hyperfine is missing: best of $runs runs of each"
  for cmd in "$@"; do
    best=""
    for _ in $(seq "$runs"); do
      start=$(date +%s%N)
      eval "$cmd" >/dev/null
      elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
      if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    echo "  ${best} ms  $cmd"
  done
}

# Runs the anchor and ours in turn, $1 pairs, each under /usr/bin/time (after the shell
# command $2, when not empty, before every run), and prints the medians of wall time,
# processor time (user + system, children included) and peak resident memory of each, with
# ours over the anchor. The load average is printed before and after: on a busy machine the
# ratios of one run still compare like with like.
#   compare_pairs PAIRS PREPARE ANCHOR_NAME ANCHOR_COMMAND OUR_NAME OUR_COMMAND
compare_pairs() {
  local pairs=$1 prepare=$2 anchor_name=$3 anchor_cmd=$4 our_name=$5 our_cmd=$6
  local out i side cmd
  out="$(mktemp)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in $(seq "$pairs"); do
    for side in anchor ours; do
      if [ "$side" = anchor ]; then cmd=$anchor_cmd; else cmd=$our_cmd; fi
      if [ -n "$prepare" ]; then eval "$prepare"; fi
      /usr/bin/time -f "$side %e %U %S %M" -a -o "$out" bash -c "$cmd" >/dev/null
    done
  done
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$out" "$anchor_name" "$our_name" <<'PY'
import statistics, sys
rows = {"anchor": [], "ours": []}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 5 and parts[0] in rows:
        side, wall, user, system, rss = parts
        rows[side].append((float(wall), float(user) + float(system), int(rss) / 1024))
def med(side, k):
    return statistics.median(r[k] for r in rows[side])
names = {"anchor": sys.argv[2], "ours": sys.argv[3]}
print(f"medians of {len(rows['ours'])} pairs:")
print(f"  {'':32} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
for side in ("anchor", "ours"):
    print(f"  {names[side]:32} {med(side, 0):8.3f} {med(side, 1):8.3f} {med(side, 2):8.1f}")
ratio = lambda k: med("ours", k) / max(med("anchor", k), 1e-9)
print(f"  {'ours / anchor':32} {ratio(0):7.2f}x {ratio(1):7.2f}x {ratio(2):7.2f}x")
PY
  rm -f -- "$out"
}

# Times the diff window (the diff_window_bench beside the benchmark binary $1, or WINDOW_BENCH)
# under an X display, from the comparison's start to the whole report painted, the toolkit's
# start included, beside the anchor: the medians of PAIRS (default 7) alternating runs, then
# the window's own time with its GUI thread's longest stretch, five times.
#   time_diff_window BENCH ANCHOR_NAME ANCHOR_COMMAND LEFT RIGHT
time_diff_window() {
  local bench=$1 anchor_name=$2 anchor_cmd=$3 left=$4 right=$5 window
  window="${WINDOW_BENCH:-$(dirname "$bench")/diff_window_bench}"
  if [ -x "$window" ] && [ -n "${DISPLAY:-}" ]; then
    echo
    echo "== the diff window, from the comparison's start to the whole report painted"
    compare_pairs "${PAIRS:-7}" "" "$anchor_name" "$anchor_cmd || true" "diff window" \
      "$window --show $left $right"
    for _ in $(seq 5); do "$window" --show-timed "$left" "$right"; done
  else
    echo "the diff window is not timed: no X display or no $window"
  fi
}

# Gives the real program a home of this run's own under $dir (two runs on one input folder
# share no session and no log) and the environment it runs in on a private X server; sets home.
private_program_home() {
  home="$dir/home-$$"
  rm -rf "$home"
  mkdir -p "$home/config" "$home/data" "$home/cache"
  export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" GDK_BACKEND=x11 NO_AT_BRIDGE=1
}

# Builds the XTest helper the program-driving scripts send keys with, as $dir/heavy_keys, and
# names it to them in TSL_KEY_HELPER.
build_key_helper() {
  cc -O2 "$here/bench/heavy_keys.c" -o "$dir/heavy_keys" -lX11 -lXtst
  export TSL_KEY_HELPER="$dir/heavy_keys"
}

# Runs the Python script on standard input with ARGS, after bench_python_prelude.
#   bench_python ARGS... <SCRIPT
bench_python() {
  python3 -c "$(bench_python_prelude)"$'\n'"$(cat)" "$@"
}

# The same on a private X server (tests/support/with-xvfb), for scripts that drive the program.
#   drive_program ARGS... <SCRIPT
drive_program() {
  "$here/tests/support/with-xvfb" python3 -c "$(bench_python_prelude)"$'\n'"$(cat)" "$@"
}

# What the Python parts of the compare scripts share: a PDF writer, the processes and processor
# time of a program's tree, and the real program started on a private home (private_program_home)
# with its debug log, driven by keys as a user's reach it (the helper of build_key_helper), waited
# for until it settles, and its GUI thread's processor time and longest busy stretch.
bench_python_prelude() {
  cat <<'PY'
import json, os, signal, subprocess, sys, time

tick = os.sysconf("SC_CLK_TCK")
page_size = os.sysconf("SC_PAGE_SIZE")

# A PDF of pages, each a heading at size points and lines lines of forty M's below it.
def write_pdf(path, pages, size=24, lines=0):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n in range(pages):
        shown = [f"(Page {n + 1} of {pages}) Tj"] + ["0 -28 Td (" + "M" * 40 + ") Tj"] * lines
        text = (f"BT /F1 {size} Tf 72 720 Td " + " ".join(shown) + " ET").encode()
        objects.append(b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R >> >> >>" % content)
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Count %d /Kids [" % pages + b" ".join(kids) + b"] >>"
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)

# The fields after the command name of /proc/PID/stat (or of a thread's, task/TID/stat).
def stat_fields(path):
    with open(path) as f:
        return f.read().rsplit(")", 1)[1].split()

# The process and every process below it (WebKit's network and web processes).
def tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            parent = int(stat_fields(f"/proc/{entry}/stat")[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found

# The sum of read(pid) over the processes that are still there.
def total(pids, read):
    found = 0
    for p in pids:
        try:
            found += read(p)
        except (OSError, ValueError, IndexError):
            pass
    return found

# Processor seconds (user and system) of the processes.
def cpu(pids):
    def seconds(p):
        fields = stat_fields(f"/proc/{p}/stat")
        return (int(fields[11]) + int(fields[12])) / tick
    return total(pids, seconds)

# Resident megabytes of the processes.
def rss_mb(pids):
    def resident(p):
        with open(f"/proc/{p}/statm") as f:
            return int(f.read().split()[1]) * page_size
    return total(pids, resident) / (1 << 20)

def helper(*args, timeout=30):
    return subprocess.run([os.environ["TSL_KEY_HELPER"], *map(str, args)], capture_output=True, text=True,
                          timeout=timeout)

# The real program on a session of its own that shows the folders left and right, its debug
# log in the private home; env adds to its environment, session to its session (top-level keys).
class Program:
    def __init__(self, program, left, right, env=None, session=None):
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaline")
        os.makedirs(config, exist_ok=True)
        for name in os.listdir(config):
            os.remove(os.path.join(config, name))
        place = lambda p: {"source": "local", "path": p, "presentation": "list"}
        with open(os.path.join(config, "session.json"), "w") as f:
            json.dump({"version": 1, "warnElevated": False, "layout": "2LR", "active": 0,
                       "panels": [place(left), place(right)], **(session or {})}, f)
        self.log_path = os.path.join(os.environ["HOME"], "program.log")
        self.log_file = open(self.log_path, "w")
        self.child = subprocess.Popen([program], stderr=self.log_file, stdout=subprocess.DEVNULL,
                                      env=dict(os.environ, TSLN_LOG="debug", **(env or {})))
        self.pid = self.child.pid

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    # Whether the text was logged (after the first after characters) within timeout seconds.
    def wait_log(self, text, timeout=120, after=0, poll=0.05):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.child.poll() is None:
            if text in self.log()[after:]:
                return True
            time.sleep(poll)
        return False

    def focus(self):
        return int(helper("focus", self.pid).stdout.strip() or 0)

    def end(self):
        self.child.send_signal(signal.SIGTERM)
        try:
            self.child.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.child.kill()
            self.child.wait()
        self.log_file.close()

# Processor seconds (user and system) of a process's main thread: the GUI thread. The
# scheduler's own count is in nanoseconds, where stat's is in clock ticks (10 ms): a search's
# or a burst's share of the GUI thread is a few ticks, too coarse to compare two of them.
def thread_cpu(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        fields = stat_fields(f"/proc/{pid}/task/{pid}/stat")
        return (int(fields[11]) + int(fields[12])) / tick

# The longest of the program's "GUI thread busy for N ms" lines in the log, in milliseconds.
def busiest(log):
    mark, longest = "GUI thread busy for ", 0.0
    at = log.find(mark)
    while at >= 0:
        longest = max(longest, float(log[at + len(mark):].split()[0]))
        at = log.find(mark, at + 1)
    return longest

# The program, able to wait until it has settled: no processor time used (at most two clock
# ticks) for quiet seconds by it and, with whole_tree, by the processes it started. settled_at
# is then when the quiet span began: when it last used processor time.
class SettlingProgram(Program):
    quiet, whole_tree = 1.0, True

    def settle(self, timeout=60):
        watched = lambda: tree(self.pid) if self.whole_tree else [self.pid]
        deadline = time.monotonic() + timeout
        last, since = cpu(watched()), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = cpu(watched())
            if now - last > 2.0 / tick + 1e-9:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= self.quiet:
                self.settled_at = since
                return True
        return False
PY
}

# The real program from a key to its result on the screen, beside an anchor command, in PAIRS
# alternating runs (default 5). Each run of ours starts the program afresh on a private X server
# (drive_program) with a private home (private_program_home) and the debug log on, showing LEFT
# and RIGHT, gives it the keyboard, waits until it has settled, presses the SETUP chords (space
# apart, each followed by settling), then presses KEY (or the keys of KEY, space apart, one right
# after the other) as a user does (XTest) and waits for the log line DONE, which the program
# writes once the result is painted. Printed: the medians of the wall seconds from the key to
# that line, of the processor seconds the program (and any process it started) used over that
# span (/proc/PID/stat before the key and after the line), and of the growth of its resident
# memory over the span (sampled) beside the anchor's peak, with ours over the anchor's; then the
# GUI thread's processor seconds over the span and its longest stretch away from the event loop
# (the program's "GUI thread busy" lines) up to the program's settling after the result. With
# KEY_TO_SCREEN_RESULTS set to a file, the medians of ours and the anchor's wall seconds and
# the longest stretch are appended to it as one line. Needs the Release program (need_program)
# and $dir.
# With PROFILE set to a file, one run more comes first, not counted, recorded by perf record -g
# from just before the key to the result into that file (perf report -i FILE reads it).
#   key_to_screen LEFT RIGHT SETUP KEY DONE ANCHOR_NAME ANCHOR_COMMAND OUR_NAME
key_to_screen() {
  local left=$1 right=$2 setup=$3 key=$4 done_text=$5 anchor_name=$6 anchor_cmd=$7 our_name=$8
  need_program
  build_key_helper
  ( private_program_home
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    drive_program "$program" "$dir" "${PAIRS:-5}" "$left" "$right" "$setup" "$key" \
      "$done_text" "$anchor_name" "$anchor_cmd" "$our_name" <<'PY'
import statistics, threading
(program, work, pairs, left, right, setup, key, done_text, anchor_name, anchor_cmd,
 our_name) = sys.argv[1:12]
pairs = int(pairs)

# The program's own words on the last result: what it painted.
shown_line = [""]

def ours(profile=None):
    prog = SettlingProgram(program, left, right)
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print("  the program did not start:\n" + prog.log())
            return None
        helper("focus", prog.pid)
        prog.settle()
        for chord in setup.split():
            helper("key", chord)
            prog.settle()
        recorder = None
        if profile:
            recorder = subprocess.Popen(["perf", "record", "-g", "-q", "-o", profile, "-p",
                                         str(prog.pid)], stdout=subprocess.DEVNULL)
            time.sleep(1.0)
        offset = len(prog.log())
        pids = tree(prog.pid)
        base = rss_mb(pids)
        peak = [base]
        watching = threading.Event()
        def watch():
            while not watching.wait(0.02):
                peak[0] = max(peak[0], rss_mb(tree(prog.pid)))
        watcher = threading.Thread(target=watch)
        watcher.start()
        before, gui_before, t0 = cpu(pids), thread_cpu(prog.pid), time.monotonic()
        try:
            # Keys apart by spaces are pressed one right after the other, as a user's quick
            # fingers do, without waiting for the program in between.
            helper("key", *key.split())
            shown = prog.wait_log(done_text, 300, offset, poll=0.005)
            wall = time.monotonic() - t0
            used = cpu(set(tree(prog.pid)) | set(pids)) - before
            gui = thread_cpu(prog.pid) - gui_before
        finally:
            watching.set()
            watcher.join()
            if recorder:
                recorder.send_signal(signal.SIGINT)
                recorder.wait()
        if not shown:
            print(f"  no '{done_text}' after {key}:\n" + prog.log()[offset:][-3000:])
            return None
        prog.settle()
        after = prog.log()[offset:]
        at = after.find(done_text)
        shown_line[0] = after[at:after.find("\n", at)] if at >= 0 else ""
        return wall, used, peak[0] - base, gui, busiest(after)
    finally:
        prog.end()

def anchor():
    # Under /usr/bin/time: the peak wait4 reports would be this script's own, copied by fork.
    timed = os.path.join(work, "anchor-time")
    t0 = time.monotonic()
    subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", timed, "sh", "-c", anchor_cmd],
                   stdout=subprocess.DEVNULL)
    wall = time.monotonic() - t0
    user, system, rss = open(timed).read().split()[-3:]
    return wall, float(user) + float(system), int(rss) / 1024

if os.environ.get("PROFILE"):
    ours(os.environ["PROFILE"])
    print(f"perf record of one run (not counted): {os.environ['PROFILE']}")
rows = {"anchor": [], "ours": []}
for _ in range(pairs):
    rows["anchor"].append(anchor())
    result = ours()
    if result:
        rows["ours"].append(result)
print(f"medians of {len(rows['ours'])} pairs, {key} to the result on the screen "
      "(peak MB: the anchor's peak, the program's growth):")
if rows["ours"]:
    med = lambda side, k: statistics.median(r[k] for r in rows[side])
    print(f"  {'':36} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
    for side, name in (("anchor", anchor_name), ("ours", our_name)):
        print(f"  {name:36} {med(side, 0):8.3f} {med(side, 1):8.3f} {med(side, 2):8.1f}")
    ratio = lambda k: med("ours", k) / max(med("anchor", k), 1e-3)
    print(f"  {'ours / anchor':36} {ratio(0):7.2f}x {ratio(1):7.2f}x {ratio(2):7.2f}x")
    print(f"  each run of ours, wall s: " + " ".join(f"{r[0]:.3f}" for r in rows["ours"]))
    print(f"  the program logged: {shown_line[0]}")
    print(f"  GUI thread over the span: {med('ours', 3):.3f} s CPU; longest busy stretch "
          f"{max(r[4] for r in rows['ours']):.0f} ms (stretches under 50 ms are not logged)")
    # For a script that compares runs: the medians of ours and of the anchor, in wall seconds,
    # and the longest busy stretch, appended as one line.
    if os.environ.get("KEY_TO_SCREEN_RESULTS"):
        with open(os.environ["KEY_TO_SCREEN_RESULTS"], "a") as results:
            results.write(f"{med('ours', 0):.3f} {med('anchor', 0):.3f} "
                          f"{max(r[4] for r in rows['ours']):.0f}\n")
PY
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" )
}
