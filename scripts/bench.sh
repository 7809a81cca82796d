#!/usr/bin/env bash
# Speed and memory of the game in one run, on one pinned core (CORE, default 2):
#   frames per second, median and 99th percentile frame time at 1280x720 under a
#   virtual X server for levels 1, 18 and 29; the engine / bare Box2D step ratio;
#   headless autopilot rides of the same levels in x real time, beside a bare
#   Box2D world of the same level; start to the first drawn frame (warm); peak
#   memory headless and windowed.
# BUILD_DIR (default ./build) must hold ridgeline, physics_bench and level_bench
# (./scripts/build.sh). FRAMES (default 600) frames are drawn per level.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
assets=${ASSETS:-$here/assets}
core=${CORE:-2}
frames=${FRAMES:-600}
levels=(1 18 29)

need=()
command -v xvfb-run >/dev/null 2>&1 || need+=(xvfb xauth)
command -v taskset >/dev/null 2>&1 || need+=(util-linux)
[[ -x /usr/bin/time ]] || need+=(time)
command -v bc >/dev/null 2>&1 || need+=(bc)
if ((${#need[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq "${need[@]}" libgl1-mesa-dri >/dev/null
fi
for program in ridgeline physics_bench level_bench; do
  [[ -x $build/$program ]] || { echo "bench: $build/$program is missing (./scripts/build.sh)" >&2; exit 1; }
done

pin=(taskset -c "$core")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
windowed() {  # level frames -> the program's bench lines
  xvfb-run -a -s "-screen 0 1280x720x24" "${pin[@]}" "$build/ridgeline" --data-dir "$data" \
    --size 1280x720 --level "$1" --bench-frames "$2" 2>/dev/null
}
field() { sed -n "s/.*$1[: ]*\([0-9.]*\).*/\1/p" | head -1; }

echo "== drawing: 1280x720 under Xvfb, core $core, $frames frames"
for level in "${levels[@]}"; do
  out=$(windowed "$level" "$frames")
  fps=$(field 'frames per second' <<<"$out")
  median=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' <<<"$out" | head -1)
  p99=$(sed -n 's/.*99th percentile \([0-9.]*\) ms.*/\1/p' <<<"$out" | head -1)
  printf 'level %-2s  %7.1f fps  median %6.2f ms  p99 %6.2f ms\n' "$level" "$fps" "$median" "$p99"
done

echo "== physics step: engine against bare Box2D (bench/physics_bench, core $core)"
"${pin[@]}" "$build/physics_bench" --benchmark_repetitions=5 2>/dev/null | grep '^one step' || true

echo "== headless autopilot rides, x real time (bike 1, core $core)"
export SDL_VIDEODRIVER=offscreen
for level in "${levels[@]}"; do
  # The ride's wall time less the same program's start-up (one headless frame).
  start=$(date +%s.%N)
  "${pin[@]}" "$build/ridgeline" --data-dir "$data" --headless --level "$level" --frames 1 >/dev/null 2>&1
  startup=$(echo "$(date +%s.%N) - $start" | bc)
  start=$(date +%s.%N)
  line=$("${pin[@]}" "$build/ridgeline" --data-dir "$data" --headless --level "$level" --autopilot 2>/dev/null)
  total=$(echo "$(date +%s.%N) - $start" | bc)
  steps=$(sed -n 's/.*"steps": *\([0-9]*\).*/\1/p' <<<"$line")
  game=$(echo "$steps * 0.02" | bc)
  ride=$(echo "$total - $startup" | bc)
  bare=$("${pin[@]}" "$build/level_bench" "$assets" "$level" "$steps" | sed -n 's/.*: \([0-9]*\) x real time/\1/p')
  printf 'level %-2s  engine %6.0f x real time  (%s steps, ride %.3f s)   bare Box2D %6s x   engine / bare speed %.2f\n' \
    "$level" "$(echo "$game / $ride" | bc -l)" "$steps" "$ride" "$bare" "$(echo "$game / $ride / $bare" | bc -l)"
done
unset SDL_VIDEODRIVER

echo "== start-up and memory (level 1)"
windowed 1 1 >/dev/null  # warms the caches
out=$(windowed 1 1)
echo "start to first drawn frame (warm): $(field 'first frame drawn after' <<<"$out") ms"
echo "peak memory windowed: $(field 'peak memory' <<<"$(windowed 1 "$frames")") MiB"
kib=$(SDL_VIDEODRIVER=offscreen /usr/bin/time -f '%M' "${pin[@]}" "$build/ridgeline" --data-dir "$data" \
  --headless --level 1 --autopilot 2>&1 >/dev/null | tail -1)
echo "peak memory headless: $(echo "scale=1; $kib / 1024" | bc) MiB"
