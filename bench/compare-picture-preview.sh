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
#
# FIRST_SVG_BEFORE=path/to/tessaline of a build from before the decoder process adds the real
# programs, this build's (PROGRAM, default build/release/src/app/tessaline) beside that one, on
# an SVG with text as the session's first SVG: the quick view and F3 landing on it as the very
# first picture and after a raster picture. Each run starts the program afresh on a private X
# server with a private home, settles it, presses the key as a user does (XTest) and watches
# the screen until the program has settled again; timed is the key to the first moment the
# screen shows what it shows then. PAIRS runs of each (default 11), the two programs in turn,
# their order swapped every pair; printed are the medians, ours over before's, and rsvg-convert
# drawing the same SVG to a PNG beside them. SHOTS=FOLDER keeps a screenshot of each program's
# last run of each case. PART=first-svg runs that comparison alone (it needs no ImageMagick
# and no ffprobe).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/picture_preview_bench}"
[ "${PART:-all}" = first-svg ] || need_bench "$bench"
runs="${RUNS:-10}"

run() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" "$@"
  else
    best_of "$runs" "$@"
  fi
}

agnes_svg() {
  printf '%s' "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='200'><rect \
width='600' height='200' fill='white'/><text x='20' y='140' font-size='120' \
font-family='sans-serif'>Agnes</text></svg>" >"$1"
}

first_svg_comparison() {
  local before=$1
  need_program
  mkdir -p "$dir"
  build_key_helper
  local pics="$dir/first-svg"
  mkdir -p "$pics/first" "$pics/after" "$pics/empty"
  agnes_svg "$pics/first/agnes.svg"
  cp "$pics/first/agnes.svg" "$pics/after/agnes.svg"
  # A raster picture the cursor lands on first: named to sort before the SVG.
  [ -f "$pics/after/a-photo.png" ] || python3 - "$pics/after/a-photo.png" <<'PY'
import struct, sys, zlib
width, height = 640, 480
rows = b"".join(b"\0" + bytes(v for x in range(width) for v in (x % 256, y % 256, (x + y) % 256))
                for y in range(height))
chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                            struct.pack(">I", zlib.crc32(kind + data)))
with open(sys.argv[1], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
  if command -v rsvg-convert >/dev/null; then
    echo
    echo "== rsvg-convert drawing the SVG to a PNG"
    run "rsvg-convert -o $dir/agnes.png $pics/first/agnes.svg"
  fi
  echo
  echo "== the first SVG of a session through the real program: before, this build"
  ( private_program_home
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    drive_program "$before" "$program" "$pics" "${PAIRS:-11}" "${SHOTS:-}" <<'PY'
import ctypes, hashlib, statistics, threading
before_program, our_program, pics, pairs, shots = sys.argv[1:6]
pairs = int(pairs)

class XImage(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("width", "height", "xoffset", "format")] + \
        [("data", ctypes.c_void_p)] + \
        [(name, ctypes.c_int) for name in ("byte_order", "bitmap_unit", "bitmap_bit_order",
                                           "bitmap_pad", "depth", "bytes_per_line")]

# The screen as the X server holds it, read a band of rows at a time: every twelfth row, which
# no picture or window lands without changing, in a few milliseconds where the whole screen
# takes tens.
class Screen:
    def __init__(self):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        for call in ("XDisplayWidth", "XDisplayHeight"):
            getattr(x11, call).argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = x11.XOpenDisplay(None)
        self.root = x11.XDefaultRootWindow(self.display)
        self.width = x11.XDisplayWidth(self.display, 0)
        self.height = x11.XDisplayHeight(self.display, 0)

    def look(self):
        seen = hashlib.blake2b(digest_size=16)
        for y in range(0, self.height, 12):
            image = self.x11.XGetImage(self.display, self.root, 0, y, self.width, 1,
                                       0xFFFFFFFF, 2)  # ZPixmap
            if not image:
                continue
            seen.update(ctypes.string_at(image.contents.data, image.contents.bytes_per_line))
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)
        return seen.digest()

screen = Screen()

# name, folder, the keys before (each followed by settling and the keyboard given to the top
# window), the key timed.
cases = [
    ("quick view, the very first picture", "first", ["Tab", "alt+r", "Tab"], "Down"),
    ("quick view, after a raster picture", "after", ["Tab", "alt+r", "Tab", "Down"], "Down"),
    ("F3, the very first picture", "first", ["Down"], "F3"),
    ("F3, after a raster picture", "after", ["Down", "F3", "Escape", "Down"], "F3"),
]

# Seconds from the key to the first look at the screen that shows what it shows once the
# program has settled; None when the program did not start.
def landing(program, folder, setup, key, shot=None):
    prog = SettlingProgram(program, os.path.join(pics, folder), os.path.join(pics, "empty"))
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print("  the program did not start:\n" + prog.log())
            return None
        prog.focus()
        prog.settle()
        for chord in setup:
            helper("key", chord)
            prog.settle()
            prog.focus()
        prog.settle()
        looks, stop = [], threading.Event()
        def watch():
            while not stop.is_set():
                looks.append((time.monotonic(), screen.look()))
        watcher = threading.Thread(target=watch)
        watcher.start()
        time.sleep(0.05)
        t0 = time.monotonic()
        helper("key", key)
        prog.settle()
        stop.set()
        watcher.join()
        final = screen.look()
        if shot:
            subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=60)
        return next((t - t0 for t, seen in looks if t >= t0 and seen == final), float("nan"))
    finally:
        prog.end()

sides = (("before", before_program), ("this build", our_program))
print(f"{'':40} {'before s':>9} {'ours s':>9} {'ours/before':>12}")
for name, folder, setup, key in cases:
    # One run of each first, not counted: the files and libraries into the page cache.
    for _, program in sides:
        landing(program, folder, setup, key)
    times = {side: [] for side, _ in sides}
    for n in range(pairs):
        order = sides if n % 2 == 0 else sides[::-1]
        for side, program in order:
            shot = None
            if shots and n == pairs - 1:
                os.makedirs(shots, exist_ok=True)
                slug = "".join(c if c.isalnum() else "-" for c in f"{name} {side}")
                shot = os.path.join(shots, slug + ".png")
            t = landing(program, folder, setup, key, shot)
            if t is not None:
                times[side].append(t)
    if not all(times.values()):
        print(f"  {name}: no runs")
        continue
    med = {side: statistics.median(v) for side, v in times.items()}
    print(f"{name:40} {med['before']:9.3f} {med['this build']:9.3f} "
          f"{med['this build'] / med['before']:11.2f}x", flush=True)
    for side, v in times.items():
        print(f"  {side}: " + " ".join(f"{t:.3f}" for t in v))
PY
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" )
}

if [ "${PART:-all}" = first-svg ]; then
  [ -n "${FIRST_SVG_BEFORE:-}" ] || { echo "FIRST_SVG_BEFORE names no program" >&2; exit 2; }
  use_fixture_dir TSL_PICTURE_BENCH_DIR /tmp/tsl-picture-preview-XXXXXX
  first_svg_comparison "$FIRST_SVG_BEFORE"
  exit 0
fi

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
  [ -f "$pics/agnes.svg" ] || agnes_svg "$pics/agnes.svg"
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
if [ -n "${FIRST_SVG_BEFORE:-}" ]; then
  need_bench "$FIRST_SVG_BEFORE"
  first_svg_comparison "$FIRST_SVG_BEFORE"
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
