#!/usr/bin/env bash
# Start-up of Tessaline against Double Commander, side by side in one run, in a small folder:
#   map      from starting the process to its main window being mapped;
#   painted  to Tessaline's first painted listing (its "first listing painted" log line);
#   cpu      the processor time used by then (the painted listing, or the map for Double
#            Commander), which a busy machine disturbs less than the wall time;
#   peak / private   peak resident memory (VmHWM) and private memory (Private_Clean +
#            Private_Dirty) at the mapped window (at the painted listing for Tessaline);
#   settled  the same once the program has used no processor time for 300 ms, which counts
#            what it defers past the first paint;
#   dirty    the settled private memory the program wrote itself (heap, stacks, relocated
#            data). Library pages read from disk count as private only while no other process
#            maps them, so the private columns swing between runs with what else runs (some
#            40 MB for Tessaline on an idle machine, 10-15 MB beside other wxWidgets programs);
#            the dirty column does not.
# Goal: Tessaline maps no later than Double Commander, with at most 1.5 times its settled
# private memory. The programs take turns, each start in a fresh HOME (Tessaline's holds only
# a session that skips the warning about running as root), on a private X server without a
# window manager; medians over RUNS starts (default 15), with the spread, and the map's mean and
# standard deviation.
#
# usage: bench/compare-startup.sh [RUNS]
#   default program: build/release/src/app/tessaline, built here (BUILD_DIR picks another build
#   folder, JOBS the parallel jobs); PROGRAM names a program already built instead. BEFORE names
#   a second Tessaline program to time in the same run (an earlier build, say). SESSION holds
#   the session document Tessaline starts from instead (one with a saved window, say).
# Double Commander comes with scripts/install-deps --doublecmd; it is only started and timed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-15}"
program="${PROGRAM:-}"
before="${BEFORE:-}"

if ! command -v doublecmd >/dev/null; then
  echo "Double Commander is missing: scripts/install-deps --doublecmd installs it" >&2
  exit 2
fi
if [ -z "$program" ]; then
  build="${BUILD_DIR:-build/release}"
  source scripts/build-env
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTSL_SANITIZE=OFF >/dev/null
  cmake --build "$build" --target tessaline -j "${JOBS:-$(nproc)}" >/dev/null
  program="$build/src/app/tessaline"
fi
program="$(realpath "$program")"
[ -z "$before" ] || before="$(realpath "$before")"

work=$(mktemp -d /tmp/tsl-startup-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cc -O2 bench/startup_probe.c -o "$work/probe" -lX11

export GDK_BACKEND=x11 NO_AT_BRIDGE=1 TSLN_LOG=debug
tests/support/with-xvfb python3 - "$runs" "$work" "$program" "$before" <<'PY'
import os, shutil, statistics, subprocess, sys
runs, work, program, before = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
probe = os.path.join(work, "probe")

# The small folder each program opens in: its HOME, a few folders and files.
def fresh_home(name, session):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    for i in range(4):
        os.mkdir(os.path.join(home, f"folder-{i}"))
    for i in range(20):
        with open(os.path.join(home, f"file-{i:02d}.txt"), "w") as f:
            f.write("x" * (i * 100))
    if session:
        os.makedirs(os.path.join(home, ".config", "Tessaline"))
        with open(os.path.join(home, ".config", "Tessaline", "session.json"), "w") as f:
            f.write(os.environ.get("SESSION") or '{"version": 1, "warnElevated": false}')
    return home

contenders = [("Tessaline", [program], "first listing painted", True)]
if before:
    contenders.append(("Tessaline before", [before], "first listing painted", True))
contenders.append(("Double Commander", ["doublecmd"], "-", False))

def once(name, command, marker, session):
    home = fresh_home("home", session)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    out = subprocess.run([probe, marker] + command, cwd=home, env=env, check=True,
                         capture_output=True, text=True).stdout.split()
    return [float(v) for v in out]

samples = {name: [] for name, *_ in contenders}
for name, command, marker, session in contenders:  # warm the file cache
    once(name, command, marker, session)
for _ in range(runs):
    for name, command, marker, session in contenders:
        samples[name].append(once(name, command, marker, session))

def cell(values, scale=1.0, digits=0):
    values = [v * scale for v in values]
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}-{max(values):.{digits}f})")

print(f"{runs} starts each, medians (min-max); memory in MB")
header = ["", "map ms", "painted ms", "cpu ms", "peak", "private", "settled peak",
          "settled private", "dirty"]
rows = []
for name, *_ in contenders:
    columns = list(zip(*samples[name]))
    mb = 1 / 1024
    rows.append([name, cell(columns[0]), cell(columns[1]) if name != "Double Commander" else "-",
                 cell(columns[6]), cell(columns[2], mb), cell(columns[3], mb),
                 cell(columns[4], mb), cell(columns[5], mb), cell(columns[8], mb)])
widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
for row in [header] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(row, widths)))
for name, *_ in contenders:
    maps = [sample[0] for sample in samples[name]]
    spread = statistics.stdev(maps) if len(maps) > 1 else 0.0
    print(f"{name}: map mean {statistics.mean(maps):.1f} ms ± {spread:.1f} (standard deviation)")
ours = list(zip(*samples["Tessaline"]))
theirs = list(zip(*samples["Double Commander"]))
print(f"Tessaline against Double Commander: map {statistics.median(ours[0]) / statistics.median(theirs[0]):.2f}x, "
      f"settled private {statistics.median(ours[5]) / statistics.median(theirs[5]):.2f}x, "
      f"dirty {statistics.median(ours[8]) / statistics.median(theirs[8]):.2f}x")
print(f"load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY
