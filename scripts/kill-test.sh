#!/usr/bin/env bash
# Kills the real program with SIGKILL while it rides (tools/kill_test.py) and checks
# after every round that the store holds every write it reported as durable; then a
# best ride kept in the outbox across a kill is sent once to a real ride server.
#
#   scripts/kill-test.sh [rounds] [more tools/kill_test.py options]
#
# Default 250 rounds, about a minute on two cores (CI); the long run is 2000 rounds:
#   scripts/kill-test.sh 2000
# BUILD_DIR (default: build, the one scripts/test.sh makes) holds the program.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-250}
shift || true
if ! [[ "$rounds" =~ ^[0-9]+$ ]] || ((rounds < 1)); then
  echo "kill-test: the number of rounds must be a whole number of at least 1, got '$rounds'" >&2
  exit 2
fi
build_dir=${BUILD_DIR:-$here/build}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# The same settings as scripts/test.sh, so that both share one build.
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIDGELINE_WERROR=ON >/dev/null
fi
# The outbox case needs the ride server, unless the build leaves it out.
targets=(ridgeline ridgeline-server)
extra=()
if grep -q '^RIDGELINE_SERVER:BOOL=OFF' "$build_dir/CMakeCache.txt"; then
  targets=(ridgeline)
  extra=(--no-outbox-case)
fi
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
exec python3 "$here/tools/kill_test.py" --rounds "$rounds" --binary "$build_dir/ridgeline" "${extra[@]}" "$@"
