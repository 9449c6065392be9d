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
# pictures in-process and in the decoder, and the thumbnails of a folder of 1,000 pictures;
# REPEATS repetitions, default 5, interleaved). Where that build's bench has no --view (nor the
# GUI thread's time), its real program (BEFORE_PROGRAM, default src/app/tessaline of the build
# BEFORE is in) is timed beside this build's instead, as FIRST_SVG_BEFORE's below are: the quick
# view and F3 landing on each picture after a 16² PNG, and the quick view on the 16² PNG as the
# session's first picture (the decoder's start), with the GUI thread's processor time, the
# programs' start and the processes under each once started; setting BEFORE_PROGRAM adds that
# part for any build. PART=decoder runs that comparison alone.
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

# hyperfine's report, then the median of each command and each over the first.
run() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N -w 2 -r "$runs" --export-json "$dir/hyperfine.json" "$@"
    python3 - "$dir/hyperfine.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
first = results[0]["median"]
for r in results:
    print(f"  median {r['median'] * 1000:9.1f} ms  {r['median'] / first:5.2f}x  {r['command']}")
PY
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
  landing_comparison "$before" "$pics" '[
    ["quick view, the very first picture", "first", ["Tab", "alt+r", "Tab"], "Down"],
    ["quick view, after a raster picture", "after", ["Tab", "alt+r", "Tab", "Down"], "Down"],
    ["F3, the very first picture", "first", ["Down"], "F3"],
    ["F3, after a raster picture", "after", ["Down", "F3", "Escape", "Down"], "F3"]]'
}

# The real programs, this build's (PROGRAM) beside BEFORE, landing on pictures: each case
# starts both afresh on a private X server with a private home, showing the case's folder of
# PICS, settles them, presses the case's keys before (each followed by settling and the
# keyboard given to the top window), then the timed key, and watches the screen until the
# program has settled again. Printed for each case, PAIRS pairs (default 11) in turn with their
# order swapped every pair, one pair before not counted: the medians of the seconds from the key
# to the first look at the screen showing what it shows once settled, and of the GUI thread's
# processor milliseconds from the key to that settling, and the seconds to the first look at the
# screen's right half as it is once settled (the quick view beside a panel, whatever the panel
# still draws), with ours over before's; then the
# program's start as it logs it (to its first listing painted) and the processes under it once
# settled, before any key. SHOTS=FOLDER keeps a screenshot of each program's last run of a case.
#   landing_comparison BEFORE PICS CASES_JSON   (cases: [name, folder, [keys before], key])
landing_comparison() {
  local before=$1 pics=$2 cases=$3
  ( private_program_home
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
    drive_program "$before" "$program" "$pics" "${PAIRS:-11}" "${SHOTS:-}" "$cases" <<'PY'
import ctypes, hashlib, re, statistics, threading
before_program, our_program, pics, pairs, shots, cases = sys.argv[1:7]
pairs, cases = int(pairs), json.loads(cases)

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
        seen, right = hashlib.blake2b(digest_size=16), hashlib.blake2b(digest_size=16)
        for y in range(0, self.height, 12):
            image = self.x11.XGetImage(self.display, self.root, 0, y, self.width, 1,
                                       0xFFFFFFFF, 2)  # ZPixmap
            if not image:
                continue
            row = ctypes.string_at(image.contents.data, image.contents.bytes_per_line)
            seen.update(row)
            right.update(row[len(row) // 2:])
            self.x11.XFree(image.contents.data)
            self.x11.XFree(image)
        return seen.digest(), right.digest()

screen = Screen()

# Seconds from the key to the first look at the screen that shows what it shows once the
# program has settled, the GUI thread's processor milliseconds from the key to that settling,
# the program's start in milliseconds as it logs it and the processes under it once its start
# has settled; None when the program did not start.
def landing(program, folder, setup, key, shot=None):
    prog = SettlingProgram(program, os.path.join(pics, folder), os.path.join(pics, "empty"))
    try:
        if not prog.wait_log("first listing painted", 120, poll=0.01):
            print("  the program did not start:\n" + prog.log())
            return None
        started = re.search(r"first listing painted (\d+) ms", prog.log())
        started = float(started.group(1)) if started else float("nan")
        prog.focus()
        prog.settle()
        children = len(tree(prog.pid)) - 1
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
        gui0 = thread_cpu(prog.pid)
        t0 = time.monotonic()
        helper("key", key)
        prog.settle()
        gui = (thread_cpu(prog.pid) - gui0) * 1000
        stop.set()
        watcher.join()
        final = screen.look()
        if shot:
            subprocess.run(["import", "-window", "root", shot], capture_output=True, timeout=60)
        shown = next((t - t0 for t, seen in looks if t >= t0 and seen == final), float("nan"))
        # The right half alone: the quick view beside a panel, whatever the panel still paints.
        beside = next((t - t0 for t, seen in looks if t >= t0 and seen[1] == final[1]),
                      float("nan"))
        return shown, gui, started, children, beside
    finally:
        prog.end()

sides = (("before", before_program), ("this build", our_program))
figures = ("landing s", "GUI CPU ms", "right half s")
print(f"{'':48} {'':>10} {'before':>9} {'ours':>9} {'ours/before':>12}")
starts = {side: [] for side, _ in sides}
children = {side: [] for side, _ in sides}
for name, folder, setup, key in cases:
    # One run of each first, not counted: the files and libraries into the page cache.
    for _, program in sides:
        landing(program, folder, setup, key)
    runs = {side: [] for side, _ in sides}
    for n in range(pairs):
        order = sides if n % 2 == 0 else sides[::-1]
        for side, program in order:
            shot = None
            if shots and n == pairs - 1:
                os.makedirs(shots, exist_ok=True)
                slug = "".join(c if c.isalnum() else "-" for c in f"{name} {side}")
                shot = os.path.join(shots, slug + ".png")
            got = landing(program, folder, setup, key, shot)
            if got is not None:
                runs[side].append((got[0], got[1], got[4]))
                starts[side].append(got[2])
                children[side].append(got[3])
    if not all(runs.values()):
        print(f"  {name}: no runs")
        continue
    for k, figure in enumerate(figures):
        med = {side: statistics.median(r[k] for r in v) for side, v in runs.items()}
        print(f"{name if k == 0 else '':48} {figure:>10} {med['before']:9.3f} "
              f"{med['this build']:9.3f} {med['this build'] / max(med['before'], 1e-9):11.2f}x",
              flush=True)
    for side, v in runs.items():
        print(f"  {side} ({len(v)} runs) s: " + " ".join(f"{r[0]:.3f}" for r in v))
if all(starts.values()):
    med = {side: statistics.median(v) for side, v in starts.items()}
    print(f"{'the start, to the first listing painted (ms)':48} {'':>10} {med['before']:9.0f} "
          f"{med['this build']:9.0f} {med['this build'] / med['before']:11.2f}x "
          f"({len(starts['before'])} runs each)")
    print("processes under the program once started, before any key: before "
          f"{min(children['before'])}-{max(children['before'])}, this build "
          f"{min(children['this build'])}-{max(children['this build'])}")
PY
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" )
}

# The icon view's picture under the cursor: a folder of 400 photos in the icon view, with
# their thumbnails, and the quick view beside it; timed is a step onto the next photo, and a step
# of a page down, which brings a page of thumbnails to make while the photo is shown.
icon_view_comparison() {
  local before=$1
  need_program
  mkdir -p "$dir"
  build_key_helper
  local pics="$dir/icon-view"
  mkdir -p "$pics/icons" "$pics/empty"
  # Six photos in turn: no step of the cases (one on, a page of 40 on, to the 400th) lands on
  # the photo it left.
  if [ ! -f "$pics/icons/p0399.jpg" ]; then
    local i=0 n colours
    for colours in navy-orange teal-pink olive-white maroon-cyan purple-yellow black-lime; do
      "$convert" -size 1600x1200 "gradient:$colours" -quality 90 "$pics/t$i.jpg"
      i=$((i + 1))
    done
    for n in $(seq 0 399); do cp "$pics/t$((n % 6)).jpg" "$(printf '%s/icons/p%04d.jpg' "$pics" "$n")"; done
  fi
  echo
  echo "== the icon view's picture under the cursor through the real program: before, this build"
  landing_comparison "$before" "$pics" '[
    ["icon view, the next photo", "icons", ["alt+i", "Tab", "alt+r", "Tab", "Right"], "Right"],
    ["icon view, a page down", "icons", ["alt+i", "Tab", "alt+r", "Tab", "Right"], "Page_Down"],
    ["icon view, to the end", "icons", ["alt+i", "Tab", "alt+r", "Tab", "Right"], "End"]]'
}

if [ "${PART:-all}" = icon-view ]; then
  [ -n "${BEFORE_PROGRAM:-}" ] || { echo "BEFORE_PROGRAM names no program" >&2; exit 2; }
  convert="${CONVERT:-$(command -v convert-im6.q16 || command -v convert || true)}"
  use_fixture_dir TSL_PICTURE_BENCH_DIR /tmp/tsl-picture-preview-XXXXXX
  icon_view_comparison "$BEFORE_PROGRAM"
  exit 0
fi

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
  # A build from before the viewer window's case was added to the bench has neither --view nor
  # the GUI thread's time: its view and its GUI thread are timed through the real programs.
  local knows_view=1
  grep -qaP '\x00--view\x00' "$before" && grep -qa TSL_PICTURE_BENCH_CPU "$before" || knows_view=0
  local cpu_before="$dir/cpu-before" cpu_after="$dir/cpu-after"
  for picture in p16.png p4000.png p11585.png p4000.jpg; do
    for mode in --show --view; do
      echo
      if [ "$mode" = --view ] && [ "$knows_view" = 0 ]; then
        echo "== $mode $picture ($(stat -c %s "$pics/$picture") bytes): after only (the before" \
          "bench has no $mode; F3 on it through the real programs below)"
        run "$bench $mode $pics/$picture"
      else
        echo "== $mode $picture ($(stat -c %s "$pics/$picture") bytes): before, after"
        run "$before $mode $pics/$picture" "$bench $mode $pics/$picture"
      fi
      : >"$cpu_before"
      : >"$cpu_after"
      for _ in 1 2 3 4 5; do
        if [ "$knows_view" = 1 ]; then
          TSL_PICTURE_BENCH_CPU="$cpu_before" "$before" "$mode" "$pics/$picture" 2>/dev/null
        fi
        TSL_PICTURE_BENCH_CPU="$cpu_after" "$bench" "$mode" "$pics/$picture" 2>/dev/null
      done
      if [ "$knows_view" = 1 ]; then
        echo "GUI thread CPU ms (mean of 5): before $(awk '{s+=$1} END {printf "%.1f", s/NR}' "$cpu_before")," \
          "after $(awk '{s+=$1} END {printf "%.1f", s/NR}' "$cpu_after")"
      else
        echo "GUI thread CPU ms (mean of 5): after $(awk '{s+=$1} END {printf "%.1f", s/NR}' "$cpu_after")" \
          "(the before bench does not report it; both programs' below)"
      fi
    done
  done
  echo
  echo "== the toolkit's start with no picture: before, after"
  run "$before --empty" "$bench --empty"
  if [ -x "$engine" ]; then
    echo
    echo "== in this process beside the decoder process (${REPEATS:-5} repetitions, interleaved)"
    TSL_PICTURE_DECODE_DIR="$pics" "$engine" --benchmark_repetitions="${REPEATS:-5}" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
  else
    echo "no $engine: the decoder process is not timed beside this one" >&2
    exit 2
  fi
  if [ "$knows_view" = 0 ] || [ -n "${BEFORE_PROGRAM:-}" ]; then
    # Beside each picture a 16² PNG the cursor lands on first, named to sort before it: the
    # decoder this build starts for a session's first picture is started by then, and the
    # first case alone times that start.
    local before_program="${BEFORE_PROGRAM:-$(dirname "$before")/../src/app/tessaline}"
    need_bench "$before_program"
    mkdir -p "$pics/land/empty" "$pics/land/first"
    cp "$pics/p16.png" "$pics/land/first/p16.png"
    local cases="" picture
    for picture in p16.png p4000.png p11585.png p4000.jpg; do
      mkdir -p "$pics/land/$picture"
      cp "$pics/p16.png" "$pics/land/$picture/a-first.png"
      cp "$pics/$picture" "$pics/land/$picture/b-$picture"
      cases+="[\"quick view, $picture\", \"$picture\", [\"Tab\", \"alt+r\", \"Tab\", \"Down\"], \"Down\"],"
      cases+="[\"F3, $picture\", \"$picture\", [\"Down\", \"F3\", \"Escape\", \"Down\"], \"F3\"],"
    done
    cases+='["quick view, p16.png as the very first picture", "first", ["Tab", "alt+r", "Tab"], "Down"]'
    need_program
    build_key_helper
    echo
    echo "== the real programs landing on the pictures: before ($before_program), this build"
    landing_comparison "$before_program" "$pics/land" "[$cases]"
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
