#!/usr/bin/env bash
# The real program from F3 on a PDF to its first page drawn, side by side with pdftoppm drawing
# that page at 96 dpi, in pairs, one run: a 100-page document and one of 10,000 pages. Each pair
# starts the program afresh on a private X server with a private HOME and the debug log on,
# waits until it has settled, then presses Down and F3 as a user does (XTest) and waits for the
# program's "PDF page 1 drawn". pdftoppm then renders the same page. Printed: the medians of the
# wall seconds from the key to the page, of the processor seconds of the program and every
# process it started (WebKit's) over that span, and of the peak resident memory over it (the
# program and its processes together, sampled), with pdftoppm's, and ours over pdftoppm's. The
# goal: at most three times pdftoppm's wall time for the 100-page document.
#
# usage: bench/compare-pdf-first-page.sh
#   PROGRAM picks the program (default build/release/src/app/tessaline; build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the targets tessaline tessaline_web)
#   PAIRS sets the pairs per document (default 5); TSL_PDF_FIRST_DIR picks the folder for the inputs (default: a fresh one
#   under /tmp, removed at the end unless KEEP=1).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
program="${PROGRAM:-$here/build/release/src/app/tessaline}"
if [ ! -x "$program" ]; then
  echo "no program at $program" >&2
  exit 2
fi
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (poppler-utils)" >&2; exit 2; }
use_fixture_dir TSL_PDF_FIRST_DIR /tmp/tsl-pdf-first-XXXXXX
cc -O2 "$here/bench/heavy_keys.c" -o "$dir/heavy_keys" -lX11 -lXtst

home="$dir/home-$$"
rm -rf "$home"
mkdir -p "$home/config" "$home/data" "$home/cache"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" GDK_BACKEND=x11 NO_AT_BRIDGE=1
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$here/tests/support/with-xvfb" python3 - "$program" "$dir" "${PAIRS:-5}" <<'PY'
import json, os, signal, statistics, subprocess, sys, threading, time
program, work, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])
keys = os.path.join(work, "heavy_keys")
tick = os.sysconf("SC_CLK_TCK")
page = os.sysconf("SC_PAGE_SIZE")

# Pages of a heading and a few long lines of text.
def pdf(path, pages):
    if os.path.exists(path):
        return
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for n in range(pages):
        lines = [f"(Page {n + 1} of {pages}) Tj"] + ["0 -28 Td (" + "M" * 40 + ") Tj"] * 12
        text = ("BT /F1 20 Tf 72 720 Td " + " ".join(lines) + " ET").encode()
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

documents = []
for pages in (100, 10000):
    folder = os.path.join(work, "in", f"pages-{pages}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"document-{pages}.pdf")
    pdf(path, pages)
    documents.append((pages, folder, path))
empty = os.path.join(work, "in", "empty")
os.makedirs(empty, exist_ok=True)

def helper(*args, timeout=30):
    return subprocess.run([keys, *map(str, args)], capture_output=True, text=True, timeout=timeout)

def tree(pid):
    # The program and every process below it (WebKit's network and web processes).
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found

def cpu(pids):
    total = 0.0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / tick
        except (OSError, ValueError, IndexError):
            pass
    return total

def rss_mb(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/statm") as f:
                total += int(f.read().split()[1]) * page
        except (OSError, ValueError, IndexError):
            pass
    return total / (1 << 20)

class Program:
    def __init__(self, folder):
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "Tessaline")
        os.makedirs(config, exist_ok=True)
        for name in os.listdir(config):
            os.remove(os.path.join(config, name))
        place = lambda p: {"source": "local", "path": p, "presentation": "list"}
        with open(os.path.join(config, "session.json"), "w") as f:
            json.dump({"version": 1, "warnElevated": False, "layout": "2LR", "active": 0,
                       "panels": [place(folder), place(empty)]}, f)
        self.log_path = os.path.join(os.environ["HOME"], "program.log")
        self.log_file = open(self.log_path, "w")
        self.child = subprocess.Popen([program], stderr=self.log_file, stdout=subprocess.DEVNULL,
                                      env=dict(os.environ, TSLN_LOG="debug"))
        self.pid = self.child.pid

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def wait_log(self, text, timeout, after=0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.child.poll() is None:
            if text in self.log()[after:]:
                return True
            time.sleep(0.01)
        return False

    # No processor time used by the program and its processes for a second.
    def settle(self, timeout=60):
        deadline = time.monotonic() + timeout
        last, since = cpu(tree(self.pid)), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = cpu(tree(self.pid))
            if now - last > 2.0 / tick + 1e-9:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 1.0:
                return True
        return False

    def end(self):
        self.child.send_signal(signal.SIGTERM)
        try:
            self.child.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.child.kill()
            self.child.wait()
        self.log_file.close()

def ours(folder):
    prog = Program(folder)
    try:
        if not prog.wait_log("first listing painted", 120):
            print("  the program did not start:\n" + prog.log())
            return None
        helper("focus", prog.pid)
        prog.settle()
        helper("key", "Down")
        prog.settle()
        offset = len(prog.log())
        pids = tree(prog.pid)
        before, t0 = cpu(pids), time.monotonic()
        peak = [rss_mb(pids)]
        watching = threading.Event()
        def watch():
            while not watching.wait(0.02):
                peak[0] = max(peak[0], rss_mb(tree(prog.pid)))
        watcher = threading.Thread(target=watch)
        watcher.start()
        try:
            helper("key", "F3")
            drawn = prog.wait_log("PDF page 1 drawn", 120, offset)
            wall = time.monotonic() - t0
        finally:
            watching.set()
            watcher.join()
        if not drawn:
            print("  the first page was not drawn:\n" + prog.log()[offset:])
            return None
        used = cpu(set(tree(prog.pid)) | set(pids)) - before
        return wall, used, peak[0]
    finally:
        prog.end()

def anchor(path):
    t0 = time.monotonic()
    child = subprocess.Popen(["pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", path,
                              os.path.join(work, "page")])
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise RuntimeError("pdftoppm failed")
    # ru_maxrss is in KiB on Linux.
    return time.monotonic() - t0, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024

for pages, folder, path in documents:
    rows = {"pdftoppm": [], "ours": []}
    for _ in range(pairs):
        rows["pdftoppm"].append(anchor(path))
        result = ours(folder)
        if result:
            rows["ours"].append(result)
    print(f"== {os.path.basename(path)} ({pages} pages, {os.path.getsize(path)} bytes): "
          f"F3 to the first page, medians of {len(rows['ours'])} pairs")
    if not rows["ours"]:
        continue
    med = lambda side, k: statistics.median(r[k] for r in rows[side])
    print(f"  {'':36} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
    for side, name in (("pdftoppm", "pdftoppm -f 1 -l 1 -r 96"),
                       ("ours", "tessaline F3 (and its processes)")):
        print(f"  {name:36} {med(side, 0):8.3f} {med(side, 1):8.3f} {med(side, 2):8.0f}")
    ratio = lambda k: med("ours", k) / max(med("pdftoppm", k), 1e-3)
    print(f"  {'ours / pdftoppm':36} {ratio(0):7.2f}x {ratio(1):7.2f}x {ratio(2):7.1f}x")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
