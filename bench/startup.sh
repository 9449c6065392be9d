#!/usr/bin/env bash
# Start-up time of Tessaline against a bare toolkit frame on this machine: from starting the
# process to the first painted listing of a home directory of 10,000 entries, and to the first
# paint of an empty frame; and the GUI thread's processor time until the program has settled
# (the second panel painted too). Both run on a private X server; each is started RUNS times
# (default 10) and the median and the spread are printed. Usage: bench/startup.sh [RUNS]
# BUILD_DIR (default build/release) and JOBS (default all processors) choose the Release build;
# PROGRAM names a program already built instead.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10}"
program="${PROGRAM:-}"
if [ -z "$program" ]; then
  build="${BUILD_DIR:-build/release}"
  source scripts/build-env
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target tessaline -j "${JOBS:-$(nproc)}" >/dev/null
  program="$build/src/app/tessaline"
fi
work=$(mktemp -d /tmp/tsl-startup-XXXXXX)
# The measurement runs as a child, not by exec, so that this shell is still there to remove
# the 10,000-entry home when it ends, however it ends.
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
g++ -O2 -std=c++20 bench/startup_bare_frame.cpp -o "$work/bare" $(wx-config --toolkit=gtk3 --cxxflags --libs)

# A home of 10,000 entries: files and a few hundred directories with ordinary names.
mkdir -p "$work/home" "$work/config"
python3 - "$work/home" <<'PY'
import os, sys
home = sys.argv[1]
for i in range(10000):
    name = os.path.join(home, f"entry-{i:05d}" + ("" if i % 40 == 0 else ".txt"))
    if i % 40 == 0:
        os.mkdir(name)
    else:
        open(name, "w").close()
PY
# Tests and benches run as root: the elevated warning would wait for an answer.
mkdir -p "$work/config/Tessaline"
echo '{"version": 1, "warnElevated": false}' > "$work/config/Tessaline/session.json"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" GDK_BACKEND=x11 NO_AT_BRIDGE=1
tests/support/with-xvfb python3 - "$runs" "$work/bare" "$program" <<'PY'
import os, signal, statistics, subprocess, sys, threading, time
runs, bare, program = int(sys.argv[1]), sys.argv[2], sys.argv[3]
tick = os.sysconf("SC_CLK_TCK")

# The processor time of the GUI thread (the process's first) in milliseconds, to the nanosecond.
def gui_ms(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e6

# Wall time from the start to the marker line, and the processor time the child had used by
# then (user and system), which a busy machine disturbs far less; then the GUI thread's time
# once it has been idle for 300 ms, which counts what follows the first paint as well (the
# other panels' listings and paints).
def once(command, marker, env):
    start = time.monotonic()
    child = subprocess.Popen(command, stderr=subprocess.PIPE, env=env, text=True)
    for line in child.stderr:
        if marker in line:
            wall = (time.monotonic() - start) * 1000
            fields = open(f"/proc/{child.pid}/stat").read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) * 1000 / tick
            break
    else:
        raise SystemExit(f"{command[0]} ended without painting")
    # Its log goes on: a full pipe would hold the program still and pass for its settling.
    drain = threading.Thread(target=lambda: child.stderr.read(), daemon=True)
    drain.start()
    last = gui_ms(child.pid)
    quiet_since = time.monotonic()
    deadline = quiet_since + 15
    while time.monotonic() - quiet_since < 0.3 and time.monotonic() < deadline:
        time.sleep(0.02)
        now = gui_ms(child.pid)
        if now != last:
            last, quiet_since = now, time.monotonic()
    child.send_signal(signal.SIGTERM)
    child.wait(timeout=30)
    drain.join(timeout=30)
    return wall, cpu, last

def report(name, samples):
    walls, cpus, settled = [s[0] for s in samples], [s[1] for s in samples], [s[2] for s in samples]
    print(f"{name}: wall median {statistics.median(walls):.0f} ms (min {min(walls):.0f}, "
          f"max {max(walls):.0f}), processor median {statistics.median(cpus):.0f} ms, "
          f"GUI thread until settled median {statistics.median(settled):.1f} ms "
          f"(min {min(settled):.1f}, max {max(settled):.1f}), {len(samples)} starts")
    return statistics.median(walls), statistics.median(cpus), statistics.median(settled)

env = dict(os.environ)
once([bare], "first paint", env)  # warm the file cache
bare_runs = [once([bare], "first paint", env) for _ in range(runs)]
env["TSLN_LOG"] = "debug"
once([program], "first listing painted", env)
program_runs = [once([program], "first listing painted", env) for _ in range(runs)]
bare_wall, bare_cpu, bare_settled = report("bare toolkit frame, start to first paint", bare_runs)
wall, cpu, settled = report("Tessaline, start to first painted listing (10,000 entries)",
                            program_runs)
print(f"ratios: wall {wall / bare_wall:.2f}, processor {cpu / bare_cpu:.2f}, "
      f"GUI thread until settled {settled / bare_settled:.2f}")
print(f"load average while measuring: {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors")
PY
