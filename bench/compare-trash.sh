#!/usr/bin/env bash
# Moving 10,000 files to the Trash the way the delete command does (each file one marked
# item, the delete job with its log and progress deliveries) against gio trash of the same
# files, side by side in one hyperfine run.
#
# Both sides use a Trash of their own: HOME and XDG_DATA_HOME point into the bench folder, on
# the same file system as the files, so the home Trash there is the one used (nothing of the
# user's is touched). It is emptied before every timed run, together with a fresh copy of the
# files. TSL_TRASH_BENCH_DIR on a tmpfs (/dev/shm) takes the disk out of the figures.
#
# usage: bench/compare-trash.sh [path/to/delete_command_bench]
#   needs gio (Debian package libglib2.0-bin) and the release build of delete_command_bench.
# TSL_TRASH_BENCH_DIR picks the folder (default: a fresh one under /var/tmp, removed at the
# end unless KEEP=1). RUNS sets the number of timed runs (default 10).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/bench/compare-lib.sh"
bench="${1:-$here/build/release/bench/delete_command_bench}"
need_bench "$bench"
if ! command -v gio >/dev/null; then
  echo "gio is missing (Debian package libglib2.0-bin)" >&2
  exit 2
fi
runs="${RUNS:-10}"
use_fixture_dir TSL_TRASH_BENCH_DIR /var/tmp/tsl-trash-compare-XXXXXX

export HOME="$dir/home"
export XDG_DATA_HOME="$dir/home/.local/share"
mkdir -p "$XDG_DATA_HOME"
echo "making 10,000 files in $dir/pristine ..."
rm -rf -- "$dir/pristine" "$dir/work"
"$bench" --make-files "$dir/pristine"

cat >"$dir/prepare.sh" <<PREPARE
rm -rf -- '$dir/work' '$XDG_DATA_HOME/Trash'
cp -a '$dir/pristine' '$dir/work'
sync
PREPARE
prepare="bash '$dir/prepare.sh'"
# gio takes the names as arguments, as a shell glob would give them.
cat >"$dir/gio-trash.sh" <<GIO
cd '$dir/work' && exec gio trash -- *
GIO

# Both sides must move everything before their times mean anything.
for side in "$bench --trash $dir/work" "bash $dir/gio-trash.sh"; do
  eval "$prepare"
  $side
  left=$(find "$dir/work" -mindepth 1 | wc -l)
  trashed=$(find "$XDG_DATA_HOME/Trash/files" -mindepth 1 -maxdepth 1 | wc -l)
  infos=$(find "$XDG_DATA_HOME/Trash/info" -name '*.trashinfo' | wc -l)
  if [ "$left" != 0 ] || [ "$trashed" != 10000 ] || [ "$infos" != 10000 ]; then
    echo "$side: $left left, $trashed in the Trash, $infos info files" >&2
    exit 1
  fi
done
echo "both move all 10,000 files into the Trash with their info files"
echo "file system: $(df -T "$dir" | awk 'NR == 2 { print $2 " on " $1 }'); $(nproc) cores"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"

if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 1 --runs "$runs" --prepare "$prepare" \
    -n "gio trash (10,000 files)" "bash '$dir/gio-trash.sh'" \
    -n "delete command to the Trash (10,000 files)" "'$bench' --trash '$dir/work'"
else
  echo "hyperfine is missing: one timed run of each"
  eval "$prepare"; time bash "$dir/gio-trash.sh"
  eval "$prepare"; time "$bench" --trash "$dir/work"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
