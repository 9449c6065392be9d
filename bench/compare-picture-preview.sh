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
#
# BEFORE=path/to/picture_preview_bench of a build from before pictures were decoded in the
# decoder process (the same bench source) adds that comparison, in one run: the quick view
# (--show) and the viewer window (--view) on a 16², a 4000² and an 11585² PNG and a 4000² JPEG,
# each before beside after in one hyperfine call, the GUI thread's processor time of both, the
# toolkit's start of both (--empty), and picture_decoder_bench beside the bench (the same
# pictures in-process and in the decoder, and the thumbnails of a folder of 1,000 pictures).
# PART=decoder runs that comparison alone.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/picture_preview_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
convert="${CONVERT:-$(command -v convert-im6.q16 || command -v convert || true)}"
[ -n "$convert" ] || { echo "ImageMagick's convert is missing" >&2; exit 2; }
if [ "${PART:-all}" != decoder ]; then
  command -v ffprobe >/dev/null || { echo "ffprobe is missing (scripts/install-deps --fixtures)" >&2; exit 2; }
fi
use_fixture_dir TSL_PICTURE_BENCH_DIR /tmp/tsl-picture-preview-XXXXXX

photo="$dir/photo.jpg"
if [ "${PART:-all}" != decoder ] && [ ! -f "$photo" ]; then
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

decoder_comparison() {
  local before=$1 engine
  engine="$(dirname "$bench")/picture_decoder_bench"
  local pics="$dir/decoder"
  mkdir -p "$pics/thumbs"
  [ -f "$pics/p16.png" ] || "$convert" -size 16x16 gradient:navy-orange "$pics/p16.png"
  [ -f "$pics/p4000.png" ] || "$convert" -size 4000x4000 gradient:navy-orange \( -size 1000x1000 \
    xc: +noise Random -resize '4000x4000!' \) -compose overlay -composite "$pics/p4000.png"
  [ -f "$pics/p4000.jpg" ] || "$convert" "$pics/p4000.png" -quality 90 "$pics/p4000.jpg"
  [ -f "$pics/p11585.png" ] || "$convert" -size 11585x11585 gradient:navy-orange "$pics/p11585.png"
  [ -f "$pics/agnes.svg" ] || printf '%s' "<svg xmlns='http://www.w3.org/2000/svg' width='600' \
height='200'><rect width='600' height='200' fill='white'/><text x='20' y='140' font-size='120' \
font-family='sans-serif'>Agnes</text></svg>" >"$pics/agnes.svg"
  if [ ! -f "$pics/thumbs/0999.jpg" ]; then
    for i in 0 1 2 3; do
      "$convert" -size 640x480 "gradient:#$((i * 2))04080-#e0c0$((i * 2))0" "$pics/t$i.jpg"
    done
    for n in $(seq 0 999); do cp "$pics/t$((n % 4)).jpg" "$(printf '%s/thumbs/%04d.jpg' "$pics" "$n")"; done
  fi
  local cpu_before="$dir/cpu-before" cpu_after="$dir/cpu-after"
  for picture in p16.png p4000.png p11585.png p4000.jpg; do
    for mode in --show --view; do
      echo
      echo "== $mode $picture ($(stat -c %s "$pics/$picture") bytes): before, after"
      run "$before $mode $pics/$picture" "$bench $mode $pics/$picture"
      : >"$cpu_before"
      : >"$cpu_after"
      for _ in 1 2 3 4 5; do
        TSL_PICTURE_BENCH_CPU="$cpu_before" "$before" "$mode" "$pics/$picture"
        TSL_PICTURE_BENCH_CPU="$cpu_after" "$bench" "$mode" "$pics/$picture"
      done
      echo "GUI thread CPU ms (mean of 5): before $(awk '{s+=$1} END {printf "%.1f", s/NR}' "$cpu_before")," \
        "after $(awk '{s+=$1} END {printf "%.1f", s/NR}' "$cpu_after")"
    done
  done
  echo
  echo "== the toolkit's start with no picture: before, after"
  run "$before --empty" "$bench --empty"
  if [ -x "$engine" ]; then
    echo
    echo "== in this process beside the decoder process"
    TSL_PICTURE_DECODE_DIR="$pics" "$engine" --benchmark_repetitions=3 \
      --benchmark_report_aggregates_only=true
  fi
}
if [ -n "${BEFORE:-}" ]; then
  need_bench "$BEFORE"
  decoder_comparison "$BEFORE"
fi
if [ "${PART:-all}" = decoder ]; then exit 0; fi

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
