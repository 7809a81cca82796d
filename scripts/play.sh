#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game and starts it. Arguments go to
# the game (try --help).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" --game
# Only the game: the tests and benchmarks are test.sh's.
TARGETS=ridgeline "$here/scripts/build.sh" >/dev/null
exec "${BUILD_DIR:-$here/build}/ridgeline" "$@"
