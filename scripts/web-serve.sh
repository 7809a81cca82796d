#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) on this machine only: http://127.0.0.1:PORT/
#   PORT=...        default 8000
#   BUILD_DIR=...   default build-web
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$here/build-web}
port=${PORT:-8000}
[[ -f "$dir/index.html" ]] || { echo "web-serve: $dir/index.html not found: run scripts/web-build.sh" >&2; exit 1; }
echo "web-serve: http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$dir"
