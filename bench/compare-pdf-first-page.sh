#!/usr/bin/env bash
# The real program from F3 on a PDF to its first page drawn, side by side with pdftoppm drawing
# that page at 96 dpi, in pairs, one run: a 100-page document and one of 10,000 pages. Each pair
# (key_to_screen in compare-lib.sh) starts the program afresh on a private X server with a
# private HOME and the debug log on, the document's folder in the left panel, waits until it has
# settled, then presses keys as a user does (XTest) and waits for the program's "PDF page 1
# drawn". pdftoppm renders the same page. Three ways of each document:
#   - Down, and F3 only once the program has settled: the web engine has started and a page has
#     been readied while the cursor rested on the document;
#   - Down and F3 at once, as soon as the cursor reaches the document, the first key of a fresh
#     start: the web engine starts meanwhile;
#   - Down alone, to the engine's start: the web module loaded, WebKit started and the viewer
#     page loaded in its web process ("web engine: viewer page readied"), which the first way
#     finds done and the second waits for.
# Everything twice: as the program is started here, and started without the right to raise
# priority (setpriv drops CAP_SYS_NICE when run as root, prlimit the real-time priority limit).
# With that right, WebKit puts some threads in a real-time class unless the program gives the
# right up; the two should not differ.
# Printed for each: the medians of the wall seconds from the key to the page, of the processor
# seconds of the program and every process it started (WebKit's) over that span, and of the
# growth of their resident memory over it (sampled) beside pdftoppm's peak, with ours over
# pdftoppm's; then the GUI thread's share and its longest busy stretch. The goals, checked at
# the end of each document: F3 after settling within three times pdftoppm's wall time; F3 at
# once within three times pdftoppm's time plus the engine's start; the GUI thread never busy
# over 100 ms at a stretch.
#
# usage: bench/compare-pdf-first-page.sh
#   PROGRAM picks the program (default build/release/src/app/tessaline; build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_BENCHMARKS=ON and the targets tessaline tessaline_web)
#   PAIRS sets the pairs per document and way (default 5); TSL_PDF_FIRST_DIR picks the folder
#   for the inputs (default: a fresh one under /tmp, removed at the end unless KEEP=1); RIGHTS
#   picks "as-started", "without" or both (default).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
need_program
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (poppler-utils)" >&2; exit 2; }
use_fixture_dir TSL_PDF_FIRST_DIR /tmp/tsl-pdf-first-XXXXXX
mkdir -p "$dir/in/empty"
# The program started without the right to raise priority, whoever runs this.
without="$dir/without-realtime"
if [ "$(id -u)" = 0 ]; then
  drop="setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice"
else
  drop=""
fi
printf '#!/bin/sh\nexec %s prlimit --rtprio=0 %q "$@"\n' "$drop" "$program" >"$without"
chmod +x "$without"
as_started="$program"
for rights in ${RIGHTS:-as-started without}; do
  if [ "$rights" = without ]; then program="$without"; else program="$as_started"; fi
  for pages in 100 10000; do
    folder="$dir/in/pages-$pages"
    path="$folder/document-$pages.pdf"
    if [ ! -e "$path" ]; then
      mkdir -p "$folder"
      # Pages of a heading and a few long lines of text.
      bench_python "$path" "$pages" <<'PY'
write_pdf(sys.argv[1], int(sys.argv[2]), size=20, lines=12)
PY
    fi
    anchor=("pdftoppm -f 1 -l 1 -r 96" "pdftoppm -f 1 -l 1 -r 96 -png '$path' '$dir/page'")
    results="$dir/results-$pages-$rights"
    rm -f "$results"
    what="$(basename "$path") ($pages pages, $(stat -c %s "$path") bytes), program $rights"
    echo "== $what: F3 to the first page, after settling"
    PROGRAM="$program" KEY_TO_SCREEN_RESULTS="$results" key_to_screen "$folder" "$dir/in/empty" \
      "Down" "F3" "PDF page 1 drawn" "${anchor[@]}" "tessaline F3 (and its processes)"
    echo "== $what: Down and F3 at once, on a fresh start"
    PROGRAM="$program" KEY_TO_SCREEN_RESULTS="$results" key_to_screen "$folder" "$dir/in/empty" \
      "" "Down F3" "PDF page 1 drawn" "${anchor[@]}" "tessaline Down F3 (and its processes)"
    echo "== $what: Down to the web engine's start, on a fresh start"
    PROGRAM="$program" KEY_TO_SCREEN_RESULTS="$results" key_to_screen "$folder" "$dir/in/empty" \
      "" "Down" "web engine: viewer page readied" "${anchor[@]}" \
      "tessaline Down (and its processes)"
    python3 - "$results" "$what" <<'PY'
import sys
rows = [line.split() for line in open(sys.argv[1])]
if len(rows) != 3:
    sys.exit("  the goals are not checked: a way had no result")
(settled, anchor, settled_busy), (at_once, _, at_once_busy), (engine, _, engine_busy) = [
    (float(a), float(b), float(c)) for a, b, c in rows]
def goal(name, value, bound):
    print(f"  {name}: {value:.3f} s, goal at most {bound:.3f} s: {'met' if value <= bound else 'MISSED'}")
print(f"goals (medians), {sys.argv[2]}:")
goal("F3 after settling", settled, 3 * anchor)
goal("Down and F3 at once", at_once, 3 * anchor + engine)
busy = max(settled_busy, at_once_busy, engine_busy)
print(f"  longest GUI-thread stretch: {busy:.0f} ms, goal at most 100 ms: "
      f"{'met' if busy <= 100 else 'MISSED'}")
PY
  done
done
