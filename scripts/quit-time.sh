#!/usr/bin/env bash
# How long the game takes to end once its window is asked to close, under a virtual X
# server (SDL turns SIGTERM into the same quit event as the window's close button): on the
# first screen, riding level 1, and riding with a ride server that takes requests and never
# answers (a join in flight). Prints one line per case: the seconds from the request to
# the process's end.
#
#   scripts/quit-time.sh [rounds]      (default 3 rounds of each case)
#
# BUILD_DIR (default: build) holds the program; SDL_AUDIODRIVER (default: dummy) picks the
# sound driver, e.g. alsa (with ALSA_CONFIG_PATH naming a file with `pcm.!default {type null}`
# where there is no sound card).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
game=${BUILD_DIR:-$here/build}/ridgeline
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [[ -z "${DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" "$0" "$@"
fi
work=$(mktemp -d)
server=
trap '[[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

# A local server that reads each request and never answers; its port on standard output.
python3 -u - > "$work/port" <<'EOF' &
import socket, threading
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1])
held = []
while True:
    c, _ = s.accept()
    held.append(c)
    threading.Thread(target=c.recv, args=(65536,), daemon=True).start()
EOF
server=$!
until [[ -s "$work/port" ]]; do sleep 0.05; done
port=$(cat "$work/port")

# One run: the game with the given options; closed 2 s after its window is up.
measure() {
  local data
  data=$(mktemp -d -p "$work")
  "$game" --data-dir "$data" --size 1280x720 "$@" > /dev/null 2>&1 &
  local pid=$!
  until xwininfo -name Ridgeline > /dev/null 2>&1; do sleep 0.05; done
  sleep 2
  local start end
  start=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$pid" || true
  end=$(date +%s.%N)
  python3 -c "print(f'{$end - $start:.3f}')"
}

for ((i = 1; i <= rounds; ++i)); do
  echo "first screen:             $(measure) s"
  echo "riding level 1:           $(measure --level 1) s"
  echo "riding, a server silent:  $(measure --level 1 --server "http://127.0.0.1:$port" --join Q$i) s"
done
