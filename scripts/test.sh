#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything from scratch and runs every test.
#   RIDGELINE_SANITIZE=1  builds with AddressSanitizer and UndefinedBehaviorSanitizer
#   CXX=clang++           builds with Debian's clang (installed by setup.sh) instead of GCC
#   BUILD_DIR=...         where to build (default: build, build-sanitize or build-clang)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
flags=(-DRIDGELINE_WERROR=ON)
default_dir=$here/build
if [[ "${CXX:-}" == *clang* ]]; then default_dir=$here/build-clang; fi
if [[ "${RIDGELINE_SANITIZE:-0}" == 1 ]]; then
  flags+=(-DRIDGELINE_SANITIZE=ON -DRIDGELINE_BENCH=OFF)
  default_dir=$here/build-sanitize
fi
export BUILD_DIR=${BUILD_DIR:-$default_dir}
"$here/scripts/build.sh" "${flags[@]}"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The ride server's tests start a PostgreSQL of their own; here they fail, rather than
# skip, when none can be started.
export RIDGELINE_REQUIRE_POSTGRES=${RIDGELINE_REQUIRE_POSTGRES:-1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900
