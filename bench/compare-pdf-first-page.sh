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
need_program
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (poppler-utils)" >&2; exit 2; }
use_fixture_dir TSL_PDF_FIRST_DIR /tmp/tsl-pdf-first-XXXXXX
build_key_helper
private_program_home
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
drive_program "$program" "$dir" "${PAIRS:-5}" <<'PY'
import statistics, threading
program, work, pairs = sys.argv[1], sys.argv[2], int(sys.argv[3])

documents = []
for pages in (100, 10000):
    folder = os.path.join(work, "in", f"pages-{pages}")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"document-{pages}.pdf")
    if not os.path.exists(path):
        # Pages of a heading and a few long lines of text.
        write_pdf(path, pages, size=20, lines=12)
    documents.append((pages, folder, path))
empty = os.path.join(work, "in", "empty")
os.makedirs(empty, exist_ok=True)

class SettlingProgram(Program):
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

def ours(folder):
    prog = SettlingProgram(program, folder, empty)
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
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
            drawn = prog.wait_log("PDF page 1 drawn", 120, offset, poll=0.01)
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
