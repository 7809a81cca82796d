#!/usr/bin/env bash
# Installs the Debian packages the game and its ride server need, when they are missing
# (postgresql: the server's tests start one of their own in a temporary folder).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libbox2d-dev libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev libstb-dev
  libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libssl-dev libpqxx-dev
)
# The database server itself is for the ride server's tests only (they start one of their
# own); --game (play.sh) leaves it out, so playing installs no system service.
if [[ "${1:-}" != "--game" ]]; then packages+=(postgresql); fi
# A build with clang (CXX=clang++) gets Debian's clang.
if [[ "${CXX:-}" == *clang* ]]; then packages+=(clang); fi
if [[ "${RIDGELINE_SETUP_EXTRA:-}" != "" ]]; then
  # shellcheck disable=SC2206
  packages+=(${RIDGELINE_SETUP_EXTRA})
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
