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
