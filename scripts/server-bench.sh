#!/usr/bin/env bash
# The ride server under load on loopback: CLIENTS concurrent clients submit RIDES rides
# (bench/server_load), against one server on SQLite and against 1, 2 and 4 server processes
# on one PostgreSQL (a cluster of Debian's package started in a temporary folder, its socket
# there, no TCP port; run as an ordinary user when this runs as root). The clients are spread
# over the processes' ports as a proxy in front of them would spread them. Then the
# verification's speed against the headless ride (bench/verify_bench) on one pinned core.
#   CLIENTS (100), RIDES (5000), LEVELS (1), WORKERS per process (4), CORE (2), BUILD_DIR;
#   PROCESSES="2" runs only PostgreSQL with that many processes
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$here/build}
clients=${CLIENTS:-100}
rides=${RIDES:-5000}
levels=${LEVELS:-1}
workers=${WORKERS:-4}
core=${CORE:-2}
"$here/scripts/setup.sh"
TARGETS="ridgeline-server server_load verify_bench" BUILD_DIR=$build_dir "$here/scripts/build.sh" >/dev/null

tmp=$(mktemp -d /tmp/ridgeline-server-bench-XXXXXX)
pids=()
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
as_owner=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [[ -f "$tmp/pg/PG_VERSION" ]]; then "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$tmp/pg" -m fast -w stop >/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Starts N servers on DATABASE; their ports go to $ports.
start_servers() {
  local n=$1 database=$2
  ports=()
  for ((i = 0; i < n; i++)); do
    "$build_dir/ridgeline-server" --port 0 --database "$database" --workers "$workers" \
      --threads 256 --max-queue 100000 --requests-per-minute 0 --rides-per-minute 0 \
      --players-per-minute 0 >"$tmp/out$i" 2>"$tmp/err$i" &
    pids+=($!)
    for _ in $(seq 100); do
      grep -q listening "$tmp/out$i" 2>/dev/null && break
      sleep 0.1
    done
    ports+=("$(grep -o '[0-9]*$' "$tmp/out$i")")
  done
}
stop_servers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  pids=()
  # Anything the servers said beside their verdicts (database errors, ...).
  cat "$tmp"/err* | grep -v -e ' accepted as ride ' -e ' refused: ' | head -20 || true
  rm -f "$tmp"/err*
}
load() {
  "$build_dir/server_load" --clients "$clients" --rides "$rides" --levels "$levels" "${ports[@]}" ||
    echo "server-bench: some rides were refused or got no answer"
}

if [[ -z "${PROCESSES:-}" ]]; then
  echo "== SQLite, 1 process ($workers workers)"
  start_servers 1 "$tmp/rides.db"
  load
  stop_servers
fi

if [[ $(id -u) -eq 0 ]]; then
  owner=postgres
  id "$owner" >/dev/null 2>&1 || owner=nobody
  chown "$owner" "$tmp"
  as_owner=(runuser -u "$owner" --)
fi
"${as_owner[@]}" "$pg_bin/initdb" -D "$tmp/pg" -U ridgeline --auth=trust -E UTF8 >/dev/null
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$tmp/pg" -l "$tmp/pg.log" -w \
  -o "-c listen_addresses='' -k $tmp -c max_connections=500" start >/dev/null
for n in ${PROCESSES:-1 2 4}; do
  "$pg_bin/createdb" -h "$tmp" -U ridgeline "rides$n"
  echo "== PostgreSQL, $n process(es) ($workers workers each)"
  start_servers "$n" "postgresql://ridgeline@/rides$n?host=$tmp"
  load
  stop_servers
done

echo "== verification against the headless ride, on core $core"
for level in 1 18 29; do
  taskset -c "$core" "$build_dir/verify_bench" "$here/assets" "$level" 5
done
