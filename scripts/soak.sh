#!/usr/bin/env bash
# The soak: one process rides every level on every bike, lap after lap, through
# the menus, replays, pauses, full-screen ads and the consent reset, built with
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer. Fails on any
# sanitizer report, a leak, or memory in use that grows from lap to lap.
#
#   scripts/soak.sh [laps]          (default 1 lap)
#   scripts/soak.sh --minutes M     laps until M minutes have passed (the long run: 30)
#
# BUILD_DIR (default: build-sanitize, the one RIDGELINE_SANITIZE=1 scripts/test.sh makes).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
limit=(--laps 1)
case "${1:-}" in
  "") ;;
  --minutes)
    if ! [[ "${2:-}" =~ ^[0-9]+$ ]] || ((${2} < 1)); then
      echo "soak: --minutes needs a whole number of at least 1, got '${2:-}'" >&2
      exit 2
    fi
    limit=(--seconds $((${2} * 60)))
    ;;
  *)
    if ! [[ "$1" =~ ^[0-9]+$ ]] || (($1 < 1)); then
      echo "soak: the number of laps must be a whole number of at least 1, got '$1'" >&2
      exit 2
    fi
    limit=(--laps "$1")
    ;;
esac
build_dir=${BUILD_DIR:-$here/build-sanitize}
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# Made like the build of RIDGELINE_SANITIZE=1 scripts/test.sh, so that both can share it
# (warnings are that build's business: they are not made errors here).
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  "$here/scripts/setup.sh"
  cmake -S "$here" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIDGELINE_SANITIZE=ON -DRIDGELINE_BENCH=OFF >/dev/null
fi
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target ridgeline_soak

# Every report goes to a log file as well, so that one caught by the program's own
# exit status cannot pass unseen.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:log_path=$logs/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/ubsan"
export LSAN_OPTIONS="log_path=$logs/lsan"
status=0
"$build_dir/ridgeline_soak" "${limit[@]}" || status=$?
if compgen -G "$logs/*" >/dev/null; then
  echo "soak: sanitizer reports:" >&2
  cat "$logs"/* >&2
  ((status != 0)) || status=1
fi
if ((status != 0)); then
  echo "soak: FAILED (exit status $status)" >&2
fi
exit "$status"
