#!/usr/bin/env bash
# Decodes the same pictures with the program's decoders and with ImageMagick's convert, one
# process per file on both sides, and shows the times side by side with hyperfine: DDS BC1, BC2
# and BC3 textures and a JPEG 2000 file, each 2,048 × 2,048, made fresh by ImageMagick and
# opj_compress. The goal: ours at most as slow.
#
# usage: bench/compare-imagemagick-pictures.sh [path/to/image_decode2_bench]
#   default binary: build/release/bench/image_decode2_bench (build it with
#   -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF -DTSL_BENCHMARKS=ON)
# RUNS sets the number of timed runs (default 10). Needs ImageMagick and opj_compress
# (scripts/install-deps --tests --fixtures).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/image_decode2_bench}"
need_bench "$bench"
runs="${RUNS:-10}"
convert=/usr/bin/convert
command -v opj_compress >/dev/null || { echo "opj_compress is missing (scripts/install-deps --fixtures)" >&2; exit 2; }

dir="$(mktemp -d /tmp/tsl-picture-compare-XXXXXX)"
trap 'rm -rf -- "$dir"' EXIT
# A picture with detail everywhere, so that no block is trivial.
"$convert" -size 2048x2048 plasma:fractal -seed 29 -depth 8 "$dir/source.ppm"
"$convert" "$dir/source.ppm" -define dds:compression=dxt1 -define dds:mipmaps=0 "$dir/bc1.dds"
"$convert" "$dir/source.ppm" -alpha set -define dds:compression=dxt3 -define dds:mipmaps=0 "$dir/bc2.dds"
"$convert" "$dir/source.ppm" -alpha set -define dds:compression=dxt5 -define dds:mipmaps=0 "$dir/bc3.dds"
opj_compress -i "$dir/source.ppm" -o "$dir/picture.jp2" -r 10 >/dev/null
"$bench" --decode "$dir/bc1.dds" "$dir/bc2.dds" "$dir/bc3.dds" "$dir/picture.jp2"

commands=()
for f in bc1.dds bc2.dds bc3.dds picture.jp2; do
  commands+=("$bench --decode $dir/$f >/dev/null" "$convert $dir/$f -depth 8 rgba:- >/dev/null")
done
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" "${commands[@]}"
else
  best_of "$runs" "${commands[@]}"
fi
