#!/usr/bin/env bash
# The real program from F3 on a PDF to its first page drawn, side by side with pdftoppm drawing
# that page at 96 dpi, in pairs, one run: a 100-page document and one of 10,000 pages. Each pair
# starts the program afresh on a private X server with a private HOME and the debug log on,
# waits until it has settled (and, as a user who has just started it would, until the PDF
# viewer it readies in the background is ready, or READY_WAIT seconds), then presses Down and F3
# as a user does (XTest) and waits for the program's "PDF page 1 drawn". pdftoppm then renders
# the same page. Printed: the medians of the wall seconds from the key to the page and of the
# processor seconds of the program and every process it started (WebKit's) over that span,
# with pdftoppm's, and ours over pdftoppm's; then the memory (resident, program and its
# processes) the readied viewer costs before any document is shown. The goal: at most three
# times pdftoppm's wall time for the 100-page document.
#
# usage: bench/compare-pdf-first-page.sh
#   PROGRAM picks the program (default build/release/src/app/tessaline; build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the targets tessaline tessaline_web)
#   PAIRS sets the pairs per document (default 5); READY_WAIT (default 20) bounds the wait for
#   the readied viewer; TSL_PDF_FIRST_DIR picks the folder for the inputs (default: a fresh one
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
build_key_helper
private_program_home
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
drive_program "$program" "$dir" "${PAIRS:-5}" "${READY_WAIT:-20}" <<'PY'
import statistics
program, work, pairs, ready_wait = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])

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
        bare = None
        prog.settle()
        bare = rss_mb(tree(prog.pid))
        prog.wait_log("PDF viewer page readied", ready_wait, poll=0.01)
        prog.settle()
        ready = rss_mb(tree(prog.pid))
        helper("key", "Down")
        prog.settle()
        offset = len(prog.log())
        pids = tree(prog.pid)
        before, t0 = cpu(pids), time.monotonic()
        helper("key", "F3")
        if not prog.wait_log("PDF page 1 drawn", 120, offset, poll=0.01):
            print("  the first page was not drawn:\n" + prog.log()[offset:])
            return None
        wall = time.monotonic() - t0
        used = cpu(set(tree(prog.pid)) | set(pids)) - before
        return wall, used, ready - bare
    finally:
        prog.end()

def anchor(path):
    t0 = time.monotonic()
    usage0 = os.times()
    subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", path,
                    os.path.join(work, "page")], check=True)
    usage1 = os.times()
    return time.monotonic() - t0, (usage1.children_user - usage0.children_user) + \
        (usage1.children_system - usage0.children_system)

for pages, folder, path in documents:
    rows = {"pdftoppm": [], "ours": []}
    memory = []
    for _ in range(pairs):
        rows["pdftoppm"].append(anchor(path))
        result = ours(folder)
        if result:
            rows["ours"].append(result[:2])
            memory.append(result[2])
    print(f"== {os.path.basename(path)} ({pages} pages, {os.path.getsize(path)} bytes): "
          f"F3 to the first page, medians of {len(rows['ours'])} pairs")
    if not rows["ours"]:
        continue
    med = lambda side, k: statistics.median(r[k] for r in rows[side])
    print(f"  {'':36} {'wall s':>8} {'CPU s':>8}")
    print(f"  {'pdftoppm -f 1 -l 1 -r 96':36} {med('pdftoppm', 0):8.3f} {med('pdftoppm', 1):8.3f}")
    print(f"  {'tessaline F3 (and its processes)':36} {med('ours', 0):8.3f} {med('ours', 1):8.3f}")
    ratio = lambda k: med("ours", k) / max(med("pdftoppm", k), 1e-3)
    print(f"  {'ours / pdftoppm':36} {ratio(0):7.2f}x {ratio(1):7.2f}x")
    print(f"  the readied viewer before any document: {statistics.median(memory):.0f} MB resident "
          f"(program and its processes)")
PY
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
