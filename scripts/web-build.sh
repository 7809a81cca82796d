#!/usr/bin/env bash
# Builds the WebAssembly page into build-web/: index.html, index.js, index.wasm and
# index.data (assets and fonts). CMake's own files go to build-web/cmake/.
# Runs scripts/web-setup.sh first (quick once the libraries are cached).
#   BUILD_DIR=...   where the page goes (default: build-web)
#   JOBS=...        parallel compile jobs
#   RIDGELINE_WEB_SERVER=URL
#                   the ride server of the page's world tables (https://rides.example); the
#                   server must allow the page's origin (its --cors-origin). None by default,
#                   and then the page makes no request of any server. Read at every build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${BUILD_DIR:-$here/build-web}
jobs=${JOBS:-$(nproc)}

"$here/scripts/web-setup.sh"

# emcc's JavaScript tools load their modules from Debian's node packages.
export NODE_PATH=/usr/share/nodejs
export EMCC_SKIP_SANITY_CHECK=1

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [[ ! -f "$out/cmake/CMakeCache.txt" ]]; then
  emcmake cmake -S "$here" -B "$out/cmake" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DRIDGELINE_WEB_OUTPUT_DIR="$out" -DRIDGELINE_WEB_SERVER="${RIDGELINE_WEB_SERVER:-}" "$@"
else
  emcmake cmake -S "$here" -B "$out/cmake" -DRIDGELINE_WEB_OUTPUT_DIR="$out" \
    -DRIDGELINE_WEB_SERVER="${RIDGELINE_WEB_SERVER:-}" "$@" >/dev/null
fi
cmake --build "$out/cmake" -j "$jobs" --target ridgeline_web
for f in index.html index.js index.wasm index.data; do
  [[ -f "$out/$f" ]] || { echo "web-build: $out/$f was not made" >&2; exit 1; }
done
echo "web-build: page in $out (serve it with scripts/web-serve.sh)"
