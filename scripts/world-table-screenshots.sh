#!/usr/bin/env bash
# Takes docs/screenshots/world-tiles-WxH.png and world-table-WxH.png at 1280x720 and
# 844x390 with build/ridgeline: a store holding level 1's table on bike 1 as fetched
# three hours before (a joined player at rank 14), and a server address nothing answers
# at, so the tiles and the table show what was kept and how old it is.
#   BUILD_DIR=...   where the game was built (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
game=${BUILD_DIR:-$here/build}/ridgeline
cd "$here"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 1280x720 844x390; do
  data=$(mktemp -d -p "$work")
  "$game" --data-dir "$data" --headless --frames 2 > /dev/null 2>&1
  python3 - "$data/progress.db" <<'PY'
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1])
def put(key, value):
    if isinstance(value, int):
        db.execute("insert or replace into entries values (?, 0, ?, null)", (key, value))
    else:
        db.execute("insert or replace into entries values (?, 1, null, ?)", (key, value))
put("gdpr", "0")
for n in (1, 2, 3):
    put("level%d" % n, 1)
    put("scorelevel%d" % n, 1200)
put("medallevel1", 3)
put("worldJoin", 1)
put("worldName", "Rider0417")
put("worldPlayer", 14)
put("worldToken", "0" * 64)
def row(rank, name, pid, t):
    return {"rank": rank, "player": name, "playerId": pid, "time": round(t, 2),
            "medal": "gold", "date": "2027-01-02T16:00:00Z", "ride": 100 + pid}
names = ["HillHopper", "Sprocket", "Rider2280", "Gravel", "Dune Rat", "Loop", "Crate Kid",
         "Rider7731", "Tumble", "Kickstand"]
top = {"level": 1, "bike": 1, "total": 42,
       "times": [row(i + 1, n, 100 + i, 11.2 + 0.37 * i) for i, n in enumerate(names)]}
near = [("Rider5102", 50), ("Wheelspin", 51), ("Rider0417", 14), ("Skid", 53), ("Rider9004", 54)]
around = {"level": 1, "bike": 1, "total": 42,
          "times": [row(12 + i, n, p, 16.1 + 0.2 * i) for i, (n, p) in enumerate(near)],
          "player": row(14, "Rider0417", 14, 16.5)}
fetched = int(time.time()) - 3 * 3600 - 600
put("worldTablelevel1", json.dumps({"bike1": {"fetched": fetched, "top": top, "around": around}}))
db.commit()
PY
  sed "s#SIZE#$size#" docs/screenshots/world-table.txt > "$work/world-table.txt"
  "$game" --data-dir "$data" --size "$size" --server http://127.0.0.1:1 \
    --script "$work/world-table.txt" 2> "$work/log.txt" || { cat "$work/log.txt"; exit 1; }
  echo "screenshots: world tables at $size"
done
