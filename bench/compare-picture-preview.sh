#!/usr/bin/env bash
# Steps the quick view onto a 24-megapixel photo until its fitted picture has painted, beside
# ImageMagick decoding the photo and scaling it to 800×800 (goal: at most half its time), and
# onto a video and an MP3 until their cards have painted, beside ffprobe on the same file (goal:
# at most a fifth of its time). Whole commands first (the toolkit's start is in --show; --empty
# is that start alone), then the same steps timed inside one process. Needs an X display (run
# it under xvfb-run), ImageMagick and ffprobe.
#
# usage: bench/compare-picture-preview.sh [path/to/picture_preview_bench]
#   default binary: build/release/bench/picture_preview_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# TSL_PICTURE_BENCH_DIR picks the fixture folder (default: a fresh one under /tmp, removed at
# the end unless KEEP=1). RUNS sets the number of timed runs (default 10). CONVERT names
# ImageMagick's convert (default: convert-im6.q16 when present, else convert).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/picture_preview_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
convert="${CONVERT:-$(command -v convert-im6.q16 || command -v convert || true)}"
[ -n "$convert" ] || { echo "ImageMagick's convert is missing" >&2; exit 2; }
command -v ffprobe >/dev/null || { echo "ffprobe is missing (scripts/install-deps --fixtures)" >&2; exit 2; }
use_fixture_dir TSL_PICTURE_BENCH_DIR /tmp/tsl-picture-preview-XXXXXX

photo="$dir/photo.jpg"
if [ ! -f "$photo" ]; then
  # Smooth noise over a gradient, so the encoder cannot shrink the photo to nothing.
  "$convert" -size 6000x4000 gradient:'#203040-#e0c080' \( -size 1500x1000 xc: +noise Random \
    -resize '6000x4000!' \) -compose overlay -composite -quality 90 "$photo"
fi
video="$here/tests/formats/fixtures/video/h264-aac-2lang.mp4"
audio="$here/tests/formats/fixtures/audio/cbr-id3v23-cover.mp3"
export TSL_PICTURE_BENCH_PHOTO="$photo"

run() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" "$@"
  else
    best_of "$runs" "$@"
  fi
}

echo "== $(basename "$photo"), $(stat -c %s "$photo") bytes"
run "$bench --show $photo" "$bench --empty" "$convert $photo -resize 800x800 ppm:/dev/null"
for media in "$video" "$audio"; do
  echo
  echo "== $(basename "$media"), $(stat -c %s "$media") bytes"
  run "$bench --show $media" "ffprobe -v quiet -print_format json -show_format -show_streams $media"
done

echo
echo "== inside one process"
for media in "$video" "$audio"; do
  TSL_PICTURE_BENCH_MEDIA="$media" "$bench" --benchmark_filter="BM_MediaCard" \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
done
"$bench" --benchmark_filter="BM_PhotoFitted" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true
