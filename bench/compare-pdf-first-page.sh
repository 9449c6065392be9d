#!/usr/bin/env bash
# The real program from F3 on a PDF to its first page drawn, side by side with pdftoppm drawing
# that page at 96 dpi, in pairs, one run: a 100-page document and one of 10,000 pages. Each pair
# (key_to_screen in compare-lib.sh) starts the program afresh on a private X server with a
# private HOME and the debug log on, the document's folder in the left panel, waits until it has
# settled, then presses Down and F3 as a user does (XTest) and waits for the program's "PDF page
# 1 drawn". pdftoppm renders the same page. Printed: the medians of the wall seconds from the key
# to the page, of the processor seconds of the program and every process it started (WebKit's)
# over that span, and of the growth of their resident memory over it (sampled) beside
# pdftoppm's peak, with ours over pdftoppm's; then the GUI thread's share. The goal: at most
# three times pdftoppm's wall time for the 100-page document.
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
mkdir -p "$dir/in/empty"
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
  echo "== $(basename "$path") ($pages pages, $(stat -c %s "$path") bytes): F3 to the first page"
  key_to_screen "$folder" "$dir/in/empty" "Down" "F3" "PDF page 1 drawn" \
    "pdftoppm -f 1 -l 1 -r 96" "pdftoppm -f 1 -l 1 -r 96 -png '$path' '$dir/page'" \
    "tessaline F3 (and its processes)"
done
