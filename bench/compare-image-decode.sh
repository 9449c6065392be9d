#!/usr/bin/env bash
# Decodes the same pictures with the program's decoders (one process per file, decode only,
# nothing written) and with ImageMagick (convert FILE rgb:/dev/null), side by side in one
# hyperfine run per file. The goal: never slower than ImageMagick.
#
# usage: bench/compare-image-decode.sh [path/to/image_decode_bench]
#   default binary: build/release/bench/image_decode_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# RUNS sets the number of timed runs (default 10). Needs ImageMagick and hyperfine
# (scripts/install-deps --tests).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/image_decode_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
command -v convert >/dev/null || { echo "ImageMagick's convert is missing" >&2; exit 2; }

dir="$(mktemp -d /tmp/tsl-image-compare-XXXXXX)"
trap 'rm -rf -- "$dir"' EXIT
# A 4000 × 3000 photograph-like picture: smooth gradients under a little noise.
convert -size 4000x3000 gradient:navy-orange \( -size 4000x3000 xc:gray50 +noise Gaussian -blur 0x1 \) \
  -compose overlay -composite -depth 8 "$dir/photo.png"
convert "$dir/photo.png" "$dir/photo.ppm"
convert "$dir/photo.png" -depth 16 "$dir/photo16.ppm"
convert "$dir/photo.png" -colorspace gray "$dir/photo.pgm"
convert "$dir/photo.png" -alpha set -channel A -evaluate set 80% +channel "$dir/photo.pam"
convert "$dir/photo.png" "$dir/photo.pfm"
convert "$dir/photo.png" "$dir/photo.hdr"
convert "$dir/photo.png" -compress none "$dir/photo-plain.ppm"
ls -l "$dir"

for file in photo.ppm photo16.ppm photo.pgm photo.pam photo.pfm photo.hdr photo-plain.ppm; do
  "$bench" --decode "$dir/$file" || { echo "the program's decoder refused $file" >&2; exit 1; }
  ours="$bench --decode $dir/$file"
  theirs="convert $dir/$file rgb:/dev/null"
  if command -v hyperfine >/dev/null; then
    hyperfine --warmup 1 --runs "$runs" -N "$ours" "$theirs"
  else
    best_of "$runs" "$ours" "$theirs"
  fi
done
