#!/usr/bin/env bash
# Serves the built page (scripts/web-build.sh) with the page's own server (web/serve.mjs):
# gzipped to a browser that takes it, with validators (ETag, Last-Modified) so a second
# visit costs 304s, content-named files cached for a year, the rest asked about each time.
#   PORT=...        default 8000
#   ADDRESS=...     default 127.0.0.1 (this machine only); 0.0.0.0 listens on every network,
#                   to try the page on a phone on the same network
#   BUILD_DIR=...   default build-web
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$here/build-web}
port=${PORT:-8000}
address=${ADDRESS:-127.0.0.1}
[[ -f "$dir/index.html" ]] || { echo "web-serve: $dir/index.html not found: run scripts/web-build.sh" >&2; exit 1; }
command -v node >/dev/null 2>&1 || { echo "web-serve: node not found: run scripts/web-setup.sh (it installs nodejs)" >&2; exit 1; }
case "$address" in
  127.*|::1|localhost) ;;
  *) echo "web-serve: listening on $address: other machines on the network can open the page." \
          "A phone's browser keeps progress, plays sound and works offline only over HTTPS" \
          "or from this machine itself (http://127.0.0.1)." ;;
esac
exec node "$here/web/serve.mjs" "$dir" --port "$port" --address "$address"
