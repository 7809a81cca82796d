#!/usr/bin/env bash
# Checks the layer rules of src/README.md from the #include lines under src/:
#   platform/           includes platform/ headers only (never a game header)
#   bike/ level/ progress/ menus/ props/ ads/
#                       platform/ and each other's headers, but bike/ never level/
#                       (a level holds the bike; the bike sees it as bike/ride_level.h)
#   sound/              platform/ and its own
#   scenes/             all of the above
#   autopilot/          all of the above and its own
#   app/                anything but server/
#   server/             anything but app/ (the ride server: the game's libraries, never SDL)
# and for the outside libraries: SDL only under app/ (the only owner of a window), the
# physics library only under platform/physics/, SQLite only in the store's files
# (platform/store.cpp, platform/store_*.{h,cpp}) and the server's own storage (server/).
# A quoted include names its header by its path from src/.
#   scripts/check-layers.sh [SRC]    checks SRC (default: src/); exit 1 naming each break
#   scripts/check-layers.sh --self-test
#                                    plants one break of each rule in a scratch tree and
#                                    fails unless every one, and nothing else, is named
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

check() {
  local src=$1 prefix=${2:-}
  (cd "$src" && find . \( -name '*.h' -o -name '*.cpp' \) -print | sed 's|^\./||' | sort |
    xargs -r awk -v prefix="$prefix" '
      function folder(path,   parts) {
        if (path ~ /^platform\/physics\//) return "platform/physics"
        split(path, parts, "/")
        return parts[1]
      }
      BEGIN {
        split("bike level progress menus props ads", list, " ")
        for (i in list) component[list[i]] = 1
        split("platform bike level progress menus props ads sound scenes autopilot app server", list, " ")
        for (i in list) known[list[i]] = 1
      }
      # may(from, to): may a file of layer `from` include a header of folder `to`?
      function may(from, to) {
        if (to == "server") return from == "server"
        if (from == "app") return 1
        if (from == "server") return to != "app"
        if (to == "platform") return 1
        if (from == "platform" || from == "platform/physics") return 0
        if (from == "bike" && to == "level") return 0
        if (component[to]) return from != "sound"
        if (to == "sound") return from == "sound" || from == "scenes" || from == "autopilot"
        if (to == "scenes") return from == "scenes" || from == "autopilot"
        if (to == "autopilot") return from == "autopilot"
        return 0
      }
      function fail(message) {
        printf "%s%s:%d: %s\n", prefix, FILENAME, FNR, message
        bad = 1
      }
      /^[ \t]*#[ \t]*include[ \t]*"/ {
        header = $0
        sub(/^[^"]*"/, "", header)
        sub(/".*$/, "", header)
        split(header, parts, "/")
        to = parts[1]
        from = folder(FILENAME)
        if (!(header ~ /\//) || !known[to]) {
          fail("\"" header "\" is not a header of src/ named by its path from src/")
        } else if (!may(from, to)) {
          fail(from "/ may not include " to "/ (\"" header "\"): see src/README.md, Layers")
        }
        next
      }
      /^[ \t]*#[ \t]*include[ \t]*</ {
        header = $0
        sub(/^[^<]*</, "", header)
        sub(/>.*$/, "", header)
        from = folder(FILENAME)
        if (header ~ /^SDL/ && from != "app") fail("<" header "> outside app/: only app/ talks to SDL")
        if (header ~ /^box2d\// && from != "platform/physics")
          fail("<" header "> outside platform/physics/: only the physics wrapper uses the physics library")
        if (header ~ /^sqlite3/ && FILENAME !~ /^platform\/store(_[a-z]+)?\.(cpp|h)$/ && from != "server")
          fail("<" header "> outside platform/store*.{h,cpp} and server/: only the stores use SQLite")
      }
      END { exit bad }
    ')
}

self_test() {
  local tree expected got
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree"/{platform/physics,bike,level,progress,menus,props,ads,sound,scenes,autopilot,app,server}
  # What the rules allow: nothing of this may be named.
  printf '#include "platform/ui.h"\n#include <box2d/b2_world.h>\n' >"$tree/platform/physics/world.cpp"
  printf '#include <sqlite3.h>\n#include "platform/log.h"\n' >"$tree/platform/store.cpp"
  printf '#include <sqlite3.h>\n' >"$tree/platform/store_sqlite.h"
  printf '#include "props/a.h"\n#include "progress/b.h"\n#include <vector>\n' >"$tree/bike/ok.cpp"
  printf '#include "bike/a.h"\n' >"$tree/level/ok.cpp"
  printf '#include "sound/clips.h"\n#include "menus/m.h"\n' >"$tree/scenes/ok.cpp"
  printf '#include "scenes/s.h"\n#include "sound/clips.h"\n' >"$tree/autopilot/ok.cpp"
  printf '#include "autopilot/a.h"\n#include <SDL.h>\n' >"$tree/app/ok.cpp"
  printf '#include "autopilot/a.h"\n#include "server/s.h"\n#include <sqlite3.h>\n' >"$tree/server/ok.cpp"
  # One break of each rule, each on line 2.
  printf '\n#include "bike/bike_controller.h"\n' >"$tree/platform/game.cpp"
  printf '\n#include "app/render/renderer.h"\n' >"$tree/platform/physics/up.cpp"
  printf '\n#include "scenes/level_scene.h"\n' >"$tree/level/up.cpp"
  printf '\n#include "sound/clips.h"\n' >"$tree/props/sound.cpp"
  printf '\n#include "level/scene_controller.h"\n' >"$tree/bike/up.cpp"
  printf '\n#include "bike/rig.h"\n' >"$tree/sound/up.cpp"
  printf '\n#include "autopilot/autopilot.h"\n' >"$tree/scenes/up.cpp"
  printf '\n#include "app/program.h"\n' >"$tree/autopilot/up.cpp"
  printf '\n#include <SDL.h>\n' >"$tree/menus/window.cpp"
  printf '\n#include <SDL_mixer.h>\n' >"$tree/platform/audio.cpp"
  printf '\n#include <box2d/box2d.h>\n' >"$tree/platform/engine.cpp"
  printf '\n#include <box2d/b2_body.h>\n' >"$tree/bike/body.cpp"
  printf '\n#include <sqlite3.h>\n' >"$tree/progress/db.cpp"
  printf '\n#include <sqlite3.h>\n' >"$tree/platform/storage.cpp"
  printf '\n#include "support/temp_dir.h"\n' >"$tree/ads/test.cpp"
  printf '\n#include "ui.h"\n' >"$tree/app/short.cpp"
  printf '\n#include "server/service.h"\n' >"$tree/app/server.cpp"
  printf '\n#include "server/service.h"\n' >"$tree/scenes/server.cpp"
  printf '\n#include "app/program.h"\n' >"$tree/server/app.cpp"
  printf '\n#include <SDL.h>\n' >"$tree/server/window.cpp"
  expected=$(cd "$tree" && grep -rl --include='*.cpp' -e '^$' . | sed 's|^\./||; s|$|:2|' | sort)
  got=$(check "$tree" | cut -d: -f1,2 | sort) && {
    echo "check-layers: self-test: the planted breaks passed" >&2
    return 1
  }
  if [[ "$got" != "$expected" ]]; then
    echo "check-layers: self-test: expected breaks at" >&2
    echo "$expected" >&2
    echo "named:" >&2
    echo "$got" >&2
    return 1
  fi
  echo "check-layers: self-test: $(wc -l <<<"$got") planted breaks named, nothing else"
}

if [[ "${1:-}" == "--self-test" ]]; then
  self_test
  exit
fi
src=${1:-$here/src}
if check "$src" "${1:-src}/"; then
  echo "check-layers: $(find "$src" \( -name '*.h' -o -name '*.cpp' \) | wc -l) files keep the layer rules"
else
  echo "check-layers: the files above break src/README.md's layer rules" >&2
  exit 1
fi
