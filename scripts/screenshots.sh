#!/usr/bin/env bash
# Takes the pictures in docs/screenshots again with build/ridgeline: the tour (tour.txt), a
# snowy chapter 2 ride (snow.txt), level 1's hints, win, crash and loss (feel.txt), the
# prompt signs of levels 1 to 8 (prompt-throttle.txt, prompt-brake.txt, prompt.txt), the tells of the
# levels' devices (tell.txt, tell-plate.txt), and the tips after a fall, the stuck prompt,
# the best and target times and the ghost's marker (tips.txt, tip-overhang.txt), a rising
# bridge on its track (tell-arch.txt), the tips after a fall in a pit, in a bridge's pit and
# after bad landings (tip-pit.txt, tip-bridge.txt, tip-tail.txt, tip-nose.txt), the watch
# view of a kept ride and the level page's Watch (watch.txt), the joining page with a server
# set (world-join.txt), and the world record's ghost against a ride server on loopback
# (world-ghost.txt; at 844x390 and 1280x720 only, as world-ghost-SIZE.png), at
# 1280x720 into docs/screenshots and at 844x390 (a phone held sideways) and 2560x1080 (a wide
# monitor) into docs/screenshots/<size>/.
#   BUILD_DIR=...   where the game was built (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
game=${BUILD_DIR:-$here/build}/ridgeline
cd "$here"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Level N's file with the bike's start moved to x X on its road (and no camera bounds),
# for a picture of what stands there.
start_before() {
  python3 - "$here/assets/levels/level$1.json" "$2" <<'EOF'
import json, sys
level = json.load(open(sys.argv[1]))
x = float(sys.argv[2])
road = max((g for g in level["props"]["ground"] if not g.get("closed") and not g.get("hidden")),
           key=lambda g: len(g["points"]))
ox, oy = road.get("position", [0, 0])
points = [(ox + p[0], oy + p[1]) for p in road["points"]]
y = max(ay + (by - ay) * (x - ax) / (bx - ax)
        for (ax, ay), (bx, by) in zip(points, points[1:]) if bx != ax and min(ax, bx) <= x <= max(ax, bx))
level["start"] = {"position": [x, y + 0.6]}
level.get("camera", {}).pop("bounds", None)
print(json.dumps(level))
EOF
}
for size in 1280x720 844x390 2560x1080; do
  out=docs/screenshots
  [[ $size == 1280x720 ]] || out=docs/screenshots/$size
  mkdir -p "$out"
  for script in tour snow feel prompt-throttle prompt-brake watch; do
    sed "s#docs/screenshots/#$out/#" "docs/screenshots/$script.txt" > "$work/$script.txt"
  done
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --script "$work/tour.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 22 --script "$work/snow.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --script "$work/feel.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --script "$work/watch.txt"
  # The joining page, for the sizes it is shown at in docs/screenshots itself.
  if [[ $size != 2560x1080 ]]; then
    sed "s#SIZE#$size#" docs/screenshots/world-join.txt > "$work/world-join.txt"
    "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --server http://127.0.0.1:9 \
      --script "$work/world-join.txt"
  fi
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --script "$work/prompt-throttle.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 4 --script "$work/prompt-brake.txt"
  # The prompt of each skill levels 2 to 8 teach, on a first ride with accelerate held:
  # name:level:frames.
  for prompt in lean-back:2:160 lean-forward:3:170 creep:5:460 bridge:6:510 slow:7:260 loop:8:240; do
    IFS=: read -r name level frames <<< "$prompt"
    sed "s#docs/screenshots/#$out/#; s#NAME#$name#; s#FRAMES#$frames#; s#LEVEL#$level#" \
      docs/screenshots/prompt.txt > "$work/prompt.txt"
    "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level "$level" --script "$work/prompt.txt"
  done
  # The tells, each from a copy of its level that starts just before it.
  for tell in drop:4:53 pit:9:226 explosive:15:179 bridge:6:106 slow:7:48 snow-bridge:23:48 \
              snow-slow:24:46; do
    IFS=: read -r name level x <<< "$tell"
    start_before "$level" "$x" > "$work/$name.json"
    sed "s#docs/screenshots/#$out/#; s#NAME#$name#" docs/screenshots/tell.txt > "$work/tell.txt"
    "$game" --size "$size" --level-file "$work/$name.json" --script "$work/tell.txt"
  done
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tell-plate.txt > "$work/tell-plate.txt"
  "$game" --size "$size" --level-file "$work/bridge.json" --script "$work/tell-plate.txt"
  # The tips, the stuck prompt, the best time and gold's beside the clock, the ghost's marker:
  # on a finish of level 4 by the autopilot, kept as a silver a second and a half inside
  # silver's time.
  data=$(mktemp -d -p "$work")
  "$game" --data-dir "$data" --level 4 --autopilot > /dev/null
  python3 - "$data/progress.db" "$here/assets/levels/level4.json" <<'EOF'
import json, sqlite3, sys
silver = json.load(open(sys.argv[2]))["medals"]["silver"]
db = sqlite3.connect(sys.argv[1])
db.execute("update entries set int_value = 2 where key = 'medallevel4'")
db.execute("update entries set int_value = ? where key = 'bestTimelevel4'", (int(silver * 100) - 150,))
db.commit()
EOF
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tips.txt > "$work/tips.txt"
  "$game" --data-dir "$data" --size "$size" --level 4 --script "$work/tips.txt"
  start_before 4 28 > "$work/rock.json"
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tip-overhang.txt > "$work/tip-overhang.txt"
  "$game" --size "$size" --level-file "$work/rock.json" --script "$work/tip-overhang.txt"
  # A rising bridge (a moving arch) on its track, from a run-up before its plate.
  start_before 13 20 > "$work/arch.json"
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tell-arch.txt > "$work/tell-arch.txt"
  "$game" --size "$size" --level-file "$work/arch.json" --script "$work/tell-arch.txt"
  # The tips after a fall in a pit, in a bridge's pit, and after landings on the tail and
  # on the nose (a copy of level 1 with a kicker put in).
  start_before 12 48 > "$work/pit.json"
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tip-pit.txt > "$work/tip-pit.txt"
  "$game" --size "$size" --level-file "$work/pit.json" --script "$work/tip-pit.txt"
  start_before 12 312 > "$work/bridge-pit.json"
  sed "s#docs/screenshots/#$out/#" docs/screenshots/tip-bridge.txt > "$work/tip-bridge.txt"
  "$game" --size "$size" --level-file "$work/bridge-pit.json" --script "$work/tip-bridge.txt"
  cp assets/levels/level1.json "$work/kicker.json"
  python3 tools/level_edit.py insert "$work/kicker.json" 40 kicker > /dev/null
  for landing in tail nose; do
    sed "s#docs/screenshots/#$out/#" "docs/screenshots/tip-$landing.txt" > "$work/tip-$landing.txt"
    "$game" --size "$size" --level-file "$work/kicker.json" --script "$work/tip-$landing.txt"
  done
  echo "screenshots: $out at $size"
done
# The world record's ghost: a ride server on loopback (build/ridgeline-server, SQLite in the
# scratch folder), one player who sets level 1's record, another who rides against it.
server=${BUILD_DIR:-$here/build}/ridgeline-server
"$server" --port 0 --database "$work/rides.db" --assets "$here/assets" --workers 1 \
  > "$work/server.out" 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 100); do grep -q listening "$work/server.out" && break; sleep 0.1; done
address=$(sed -n 's/^ridgeline-server: listening on //p' "$work/server.out")
printf 'hold Right\nwait 1500\nexpect world-settled\n' > "$work/record.txt"
"$game" --data-dir "$(mktemp -d -p "$work")" --level 1 --server "$address" --join Holder \
  --script "$work/record.txt"
for size in 844x390 1280x720; do
  sed "s/SIZE/$size/" docs/screenshots/world-ghost.txt > "$work/world-ghost.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --server "$address" \
    --join "Chaser$size" --script "$work/world-ghost.txt"
done
kill "$server_pid"
wait "$server_pid" || true
echo "screenshots: the world record's ghost"
