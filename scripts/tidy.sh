#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) on the game's own sources, src/, with the compile
# commands of a clang build (scripts/test.sh with CXX=clang++ makes one). Fails on any finding.
#   BUILD_DIR=...   the clang build (default: build-clang)
#   JOBS=...        files checked at once (default: nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build-clang}
jobs=${JOBS:-$(nproc)}
if ! command -v run-clang-tidy >/dev/null 2>&1; then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  echo "tidy: installing clang-tidy"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang-tidy
fi
[[ -f "$build_dir/compile_commands.json" ]] || {
  echo "tidy: $build_dir/compile_commands.json not found: build with clang first (CXX=clang++ scripts/test.sh)" >&2
  exit 1
}
# The sources of src/ only (the tests and tools follow other habits); headers of src/ are
# checked through them (.clang-tidy's HeaderFilterRegex).
# Findings in the checks that .clang-tidy makes errors fail the run; the others are listed.
set +o pipefail
run-clang-tidy -quiet -p "$build_dir" -j "$jobs" "^$here/src/.*\.cpp$" 2>&1 |
  sed 's/\x1b\[[0-9;]*m//g' | { grep -v -e ' warnings generated\.$' -e '^clang-tidy-[0-9]* ' || true; }
status=${PIPESTATUS[0]}
if ((status != 0)); then
  echo "tidy: findings above that .clang-tidy counts as errors" >&2
  exit "$status"
fi
echo "tidy: no errors (warnings above, if any, are the checks still being cleaned up)"
