#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the ride server and starts it on this machine only,
# on SQLite (rides.db in $XDG_DATA_HOME/ridgeline). Arguments go to the server (try --help):
#   ./scripts/server.sh --port 8080 --database /tmp/rides.db
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
build_dir=${BUILD_DIR:-$here/build}
TARGETS=ridgeline-server BUILD_DIR=$build_dir "$here/scripts/build.sh" >/dev/null
exec "$build_dir/ridgeline-server" "$@"
