# Shared by the bench/compare-*.sh scripts; sourced, never run.

# Stops unless the benchmark binary exists.
need_bench() {
  if [ ! -x "$1" ]; then
    echo "no benchmark binary at $1" >&2
    exit 2
  fi
}

need_bsdtar() {
  if ! command -v bsdtar >/dev/null; then
    echo "bsdtar is missing (Debian package libarchive-tools)" >&2
    exit 2
  fi
}

# Sets dir to the folder named by the variable $1, or to a fresh one made from the mktemp
# template $2 and removed at exit (unless KEEP=1); exports the variable for the benchmark.
use_fixture_dir() {
  local var=$1 template=$2
  dir="${!var:-}"
  made_here=0
  if [ -z "$dir" ]; then
    dir="$(mktemp -d "$template")"
    made_here=1
  fi
  trap 'if [ "$made_here" = 1 ] && [ "${KEEP:-0}" != 1 ]; then rm -rf -- "$dir"; fi' EXIT
  export "$var=$dir"
}

# Without hyperfine: the best of $1 runs of each command, in milliseconds.
best_of() {
  local runs=$1 cmd best start elapsed
  shift
  echo "hyperfine is missing: best of $runs runs of each"
  for cmd in "$@"; do
    best=""
    for _ in $(seq "$runs"); do
      start=$(date +%s%N)
      eval "$cmd" >/dev/null
      elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
      if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
    done
    echo "  ${best} ms  $cmd"
  done
}

# Runs the anchor and ours in turn, $1 pairs, each under /usr/bin/time (after the shell
# command $2, when not empty, before every run), and prints the medians of wall time,
# processor time (user + system, children included) and peak resident memory of each, with
# ours over the anchor. The load average is printed before and after: on a busy machine the
# ratios of one run still compare like with like.
#   compare_pairs PAIRS PREPARE ANCHOR_NAME ANCHOR_COMMAND OUR_NAME OUR_COMMAND
compare_pairs() {
  local pairs=$1 prepare=$2 anchor_name=$3 anchor_cmd=$4 our_name=$5 our_cmd=$6
  local out i side cmd
  out="$(mktemp)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for i in $(seq "$pairs"); do
    for side in anchor ours; do
      if [ "$side" = anchor ]; then cmd=$anchor_cmd; else cmd=$our_cmd; fi
      if [ -n "$prepare" ]; then eval "$prepare"; fi
      /usr/bin/time -f "$side %e %U %S %M" -a -o "$out" bash -c "$cmd" >/dev/null
    done
  done
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  python3 - "$out" "$anchor_name" "$our_name" <<'PY'
import statistics, sys
rows = {"anchor": [], "ours": []}
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) == 5 and parts[0] in rows:
        side, wall, user, system, rss = parts
        rows[side].append((float(wall), float(user) + float(system), int(rss) / 1024))
def med(side, k):
    return statistics.median(r[k] for r in rows[side])
names = {"anchor": sys.argv[2], "ours": sys.argv[3]}
print(f"medians of {len(rows['ours'])} pairs:")
print(f"  {'':32} {'wall s':>8} {'CPU s':>8} {'peak MB':>8}")
for side in ("anchor", "ours"):
    print(f"  {names[side]:32} {med(side, 0):8.3f} {med(side, 1):8.3f} {med(side, 2):8.1f}")
ratio = lambda k: med("ours", k) / max(med("anchor", k), 1e-9)
print(f"  {'ours / anchor':32} {ratio(0):7.2f}x {ratio(1):7.2f}x {ratio(2):7.2f}x")
PY
  rm -f -- "$out"
}
