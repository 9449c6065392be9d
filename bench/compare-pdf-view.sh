#!/usr/bin/env bash
# The viewer window's file view on PDF documents until the first page is drawn, beside
# pdftoppm rendering that page at 96 dpi: a 20-page document (goal: at most three times
# pdftoppm's time), the next document in a view already showing one (goal: at most one and a
# half times), and a 10,000-page document with its thumbnails open (the counters say how many
# thumbnails and page canvases were drawn: far fewer than the pages). Whole commands first
# (the toolkit's and WebKit's start are in --show; --empty is the toolkit's start alone), then
# the same steps timed inside one process. Needs an X display (run it under xvfb-run) and
# pdftoppm (poppler-utils).
#
# usage: bench/compare-pdf-view.sh [path/to/pdf_view_bench]
#   default binary: build/release/bench/pdf_view_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_PDF_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/pdf_view_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
command -v pdftoppm >/dev/null || { echo "pdftoppm is missing (poppler-utils)" >&2; exit 2; }
use_fixture_dir TSL_PDF_BENCH_DIR /tmp/tsl-pdf-view-XXXXXX

a="$dir/twenty.pdf"
b="$dir/other.pdf"
large="$dir/large.pdf"
[ -f "$a" ] || "$bench" --make-pdf 20 "$a"
[ -f "$b" ] || "$bench" --make-pdf 20 "$b"
[ -f "$large" ] || "$bench" --make-pdf 10000 "$large"
export TSL_PDF_BENCH_A="$a" TSL_PDF_BENCH_B="$b" TSL_PDF_BENCH_LARGE="$large"

run() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" "$@"
  else
    best_of "$runs" "$@"
  fi
}

echo "== $(basename "$a"), $(stat -c %s "$a") bytes: the first page"
run "$bench --show $a" "$bench --empty" "pdftoppm -f 1 -l 1 -r 96 -png $a $dir/page"

echo
echo "== the next document in the same view, in milliseconds (--show A B times only B)"
for _ in $(seq 5); do "$bench" --show "$a" "$b"; done | sort -n | head -1 | sed 's/^/best: /'

echo
echo "== $(basename "$large"), $(stat -c %s "$large") bytes: the first page"
runs=3 run "$bench --show $large" "pdftoppm -f 1 -l 1 -r 96 -png $large $dir/page"

echo
echo "== inside one process"
"$bench" --benchmark_filter='BM_FirstDocument|BM_NextDocument|BM_TenThousandPages' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
