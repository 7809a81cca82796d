#!/usr/bin/env bash
# Measures the built page (scripts/web-build.sh first): sizes, time to the first drawn frame
# and frames per second in headless chromium. See tests/web/measure.mjs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export RIDGELINE_WEB_DIR=${BUILD_DIR:-$here/build-web}
cd "$here/tests/web"
[[ -d node_modules/playwright-core ]] || npm ci --no-audit --no-fund
node measure.mjs "$@"
