#!/usr/bin/env bash
# Takes the pictures in docs/screenshots again with build/ridgeline: the tour (tour.txt), a
# snowy chapter 2 ride (snow.txt), level 1's hints, win, crash and loss (feel.txt) and the
# prompt signs of levels 1 and 4 (prompt-throttle.txt, prompt-brake.txt), at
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
for size in 1280x720 844x390 2560x1080; do
  out=docs/screenshots
  [[ $size == 1280x720 ]] || out=docs/screenshots/$size
  mkdir -p "$out"
  for script in tour snow feel prompt-throttle prompt-brake; do
    sed "s#docs/screenshots/#$out/#" "docs/screenshots/$script.txt" > "$work/$script.txt"
  done
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --script "$work/tour.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 22 --script "$work/snow.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --script "$work/feel.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 1 --script "$work/prompt-throttle.txt"
  "$game" --data-dir "$(mktemp -d -p "$work")" --size "$size" --level 4 --script "$work/prompt-brake.txt"
  echo "screenshots: $out at $size"
done
