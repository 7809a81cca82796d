#!/usr/bin/env bash
# Speed and memory of the game in one run, on one pinned core (CORE, default 2, or
# the last core on a machine with fewer than three):
#   frames per second, median and 99th percentile frame time at 1280x720 under a
#   virtual X server for levels 1, 18 and 29; the engine / bare Box2D step ratio;
#   headless autopilot rides of the same levels in x real time, beside Box2D alone
#   on the same world; start to the first drawn frame (warm); peak memory headless
#   and windowed.
# The headless figures: "ridgeline" is the program's whole run less its start-up.
# "frame loop" and "Box2D alone" come from bench/ride_bench, which rides the level
# through the engine as the program does and counts the wall-clock time inside
# b2World::Step: so the bare figure steps exactly the world the level makes (every
# body, collider and joint, props included) over the same steps to the flag, and
# engine / bare speed = time in Box2D's step / time of the whole frame loop. Box2D's
# step there includes the engine's contact listener (it records begins and ends)
# and the portable sine and cosine the program links for one result on every
# platform (10 to 15 % of the step). "replayed" is the same for the autopilot's
# ride played back from its recording: the same steps and inputs without the
# autopilot's look at the road (ray queries), which is what a person's ride costs.
# The "stand-in" figure (bench/level_bench) is an older, rougher one: the level's
# ground and bike 1 alone in a plain b2World, driven without a rider and with no
# props, for the same number of steps.
# BUILD_DIR (default ./build) must hold ridgeline, physics_bench, ride_bench and
# level_bench (./scripts/build.sh). FRAMES (default 600) frames are drawn per
# level; ROUNDS (default 5) rides per level are taken by ride_bench (medians).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
assets=${ASSETS:-$here/assets}
cores=$(nproc)
core=${CORE:-$((cores > 2 ? 2 : cores - 1))}
frames=${FRAMES:-600}
rounds=${ROUNDS:-5}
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
for program in ridgeline physics_bench ride_bench level_bench; do
  [[ -x $build/$program ]] || { echo "bench: $build/$program is missing (./scripts/build.sh)" >&2; exit 1; }
done

pin=(taskset -c "$core")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
windowed() {  # level frames -> the program's bench lines
  xvfb-run -a -s "-screen 0 1280x720x24" "${pin[@]}" "$build/ridgeline" --data-dir "$data" \
    --size 1280x720 --level "$1" --bench-frames "$2" --no-vsync 2>/dev/null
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
  fair=$("${pin[@]}" "$build/ride_bench" "$assets" "$level" "$rounds")
  pick() { grep "^$1," <<<"$fair" | sed -n "s/.*$2.*/\1/p"; }
  loop=$(pick ride 'engine \([0-9]*\) x real time')
  alone=$(pick ride 'Box2D alone \([0-9]*\) x real time')
  ratio=$(pick ride 'engine \/ bare speed \([0-9.]*\)')
  replayed=$(pick replayed 'engine \/ bare speed \([0-9.]*\)')
  standin=$("${pin[@]}" "$build/level_bench" "$assets" "$level" "$steps" | sed -n 's/.*: \([0-9]*\) x real time/\1/p')
  printf 'level %-2s  ridgeline %5.0f x real time (%s steps, ride %.3f s)\n' \
    "$level" "$(echo "$game / $ride" | bc -l)" "$steps" "$ride"
  printf '          frame loop %5s x, Box2D alone %5s x: engine / bare speed %s, replayed %s   (stand-in bare world %s x)\n' \
    "$loop" "$alone" "$ratio" "$replayed" "$standin"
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
