#!/usr/bin/env bash
# Two copies of the real program ride one level at once on one data folder
# (tools/two_copies_race.py): the better finish must win the best score, the best
# time, the medal and the kept ride, every round.
#
#   scripts/two-copies-race.sh [rounds] [more tools/two_copies_race.py options]
#
# Default 20 rounds on levels 1, 9 and 10 with bikes 1 and 2 (a few seconds).
# BUILD_DIR (default: build, the one scripts/test.sh makes) holds the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-20}
shift || true
if ! [[ "$rounds" =~ ^[0-9]+$ ]] || ((rounds < 1)); then
  echo "two-copies-race: the number of rounds must be a whole number of at least 1, got '$rounds'" >&2
  exit 2
fi
build_dir=${BUILD_DIR:-$here/build}
# The same settings as scripts/test.sh, so that both share one build; only the game is built.
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then "$here/scripts/setup.sh"; fi
BUILD_DIR=$build_dir TARGETS=ridgeline "$here/scripts/build.sh" -DRIDGELINE_WERROR=ON >/dev/null
exec python3 "$here/tools/two_copies_race.py" --rounds "$rounds" --binary "$build_dir/ridgeline" "$@"
