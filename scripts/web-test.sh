#!/usr/bin/env bash
# Builds the WebAssembly page and drives it in Debian's chromium as a phone in landscape with
# touch (tests/web/page.test.mjs, node's test runner), kept offline and updated by its service
# worker with the screen's settings (tests/web/offline.test.mjs), then sets the page's program
# against the desktop program: rides and replays across the two builds (tests/web/replay.test.mjs),
# and the page's world tables against a ride server on this machine (tests/web/world.test.mjs).
# Installs chromium and the test's npm package when they are missing, and builds the desktop
# program and the ride server (those targets alone) when they are not built.
#   BUILD_DIR=...                  where the page is built (default: build-web)
#   RIDGELINE_CHROMIUM=...         the browser to drive (default: chromium on PATH)
#   RIDGELINE_DESKTOP=...          the desktop program (default: build/ridgeline)
#   RIDGELINE_SERVER_PROGRAM=...   the ride server (default: beside the desktop program)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export RIDGELINE_WEB_DIR=${BUILD_DIR:-$here/build-web}

if [[ -z "${RIDGELINE_CHROMIUM:-}" ]] && ! command -v chromium >/dev/null 2>&1; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  echo "web-test: installing chromium"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends chromium
fi

BUILD_DIR=$RIDGELINE_WEB_DIR "$here/scripts/web-build.sh"
export RIDGELINE_DESKTOP=${RIDGELINE_DESKTOP:-$here/build/ridgeline}
export RIDGELINE_SERVER_PROGRAM=${RIDGELINE_SERVER_PROGRAM:-$(dirname "$RIDGELINE_DESKTOP")/ridgeline-server}
for program in "$RIDGELINE_DESKTOP" "$RIDGELINE_SERVER_PROGRAM"; do
  if [[ ! -x "$program" ]]; then
    # That one program only, not the desktop's tests and benchmarks.
    BUILD_DIR=$(dirname "$program") TARGETS=$(basename "$program") "$here/scripts/build.sh" \
      -DRIDGELINE_WERROR=ON
  fi
done

cd "$here/tests/web"
if [[ ! -d node_modules/playwright-core ]]; then
  npm ci --no-audit --no-fund
fi
node --test page.test.mjs offline.test.mjs replay.test.mjs world.test.mjs
