#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, libFuzzer, ASan and UBSan into
# build-fuzz/ and runs each one for a bounded time. Exits non-zero when any target
# finds a crash, a hang, a leak or runs out of memory.
#
#   scripts/fuzz.sh [seconds-per-target] [target ...]     (default 20 s; all five)
#
# Targets: level rig config store replay. New inputs that reach new code go to
# build-fuzz/corpus/<target>/ (kept between runs); crashing inputs to
# build-fuzz/artifacts/<target>/. The seeds in fuzz/corpus/<target>/ are read only.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then targets=(level rig config store replay); fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "fuzz: the time per target must be a whole number of seconds, got '$seconds'" >&2
  exit 2
fi
for t in "${targets[@]}"; do
  if [[ ! -f "$root/fuzz/${t}_fuzz.cpp" ]]; then
    echo "fuzz: no target '$t' (there are: level rig config store replay)" >&2
    exit 2
  fi
done

# clang with the libFuzzer runtime: Debian's clang and libclang-rt-14-dev.
have_fuzzer() {
  command -v clang++ >/dev/null 2>&1 &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - >/dev/null 2>&1
}
if ! have_fuzzer; then
  echo "fuzz: installing clang and libclang-rt-14-dev"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
  if ! have_fuzzer; then
    echo "fuzz: clang still cannot link a libFuzzer target" >&2
    exit 1
  fi
fi

build=$root/build-fuzz
if ! CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" >"$build.configure.log" 2>&1; then
  cat "$build.configure.log" >&2
  echo "fuzz: configuring failed (the game's libraries missing? run scripts/setup.sh)" >&2
  exit 1
fi
rm -f "$build.configure.log"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

# Scratch files (store inputs are written to disk) in memory when possible.
scratch_base=/dev/shm
[[ -d $scratch_base && -w $scratch_base ]] || scratch_base=${TMPDIR:-/tmp}
export RIDGELINE_FUZZ_TMP
RIDGELINE_FUZZ_TMP=$(mktemp -d "$scratch_base/ridgeline-fuzz.XXXXXX")
trap 'rm -rf "$RIDGELINE_FUZZ_TMP"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
summary=()
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  log=$build/$t.log
  echo "fuzz: $t for ${seconds}s (log: $log)"
  rc=0
  "$build/${t}_fuzz" "$corpus" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if ((rc != 0)); then
    failed+=("$t")
    summary+=("$t: FAILED (exit $rc) after ${execs:-?} runs")
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|artifact_prefix)' "$log" | head -8 >&2 || true
    echo "fuzz: reproduce with: $build/${t}_fuzz <input from $artifacts/>" >&2
  else
    summary+=("$t: ok, ${execs:-?} runs in ${seconds}s, corpus $(find "$corpus" -type f | wc -l) inputs")
  fi
done

printf 'fuzz: %s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "fuzz: FAILED: ${failed[*]} found a crash, hang, leak or memory blow-up" >&2
  exit 1
fi
echo "fuzz: no target found a fault"
