#!/usr/bin/env bash
# Prepares a machine for the WebAssembly build: installs Debian's emscripten and what it needs
# (npm, fonttools and the stb headers among them), then builds the game's libraries (Box2D,
# SDL2, FreeType, SDL2_ttf, SDL2_mixer, SQLite) from Debian's own source packages into a cache
# outside the build tree. A library whose version and recipe are already built there is
# skipped, so only the first run is slow.
#
#   RIDGELINE_WEB_CACHE   where the libraries go (default: ${XDG_CACHE_HOME:-~/.cache}/ridgeline-web)
#   JOBS                  parallel compile jobs (default: nproc)
#
# The cache holds <package>-<version>/{include,lib}, a .recipe stamp in each, the unpacked
# sources under src/, build logs under logs/ and, for CMake, deps.cmake naming every prefix.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cache=${RIDGELINE_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ridgeline-web}
jobs=${JOBS:-$(nproc)}
# Bump when a recipe below changes: every library is then rebuilt once, into new prefixes.
# 2: compiled with the game's size options, -Oz -flto (was -O2).
recipe_rev=2

# emcc's own JavaScript tools (acorn, terser) come from Debian's node packages.
export NODE_PATH=/usr/share/nodejs
export EMCC_SKIP_SANITY_CHECK=1

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

log() { echo "web-setup: $*"; }

# --- packages ---------------------------------------------------------------------------------

packages=(emscripten nodejs dpkg-dev cmake make pkg-config python3 tcl xz-utils
          fonttools gzip libstb-dev nlohmann-json3-dev)
missing=()
# The page's tests install their one npm package with npm, which Debian packages apart from
# nodejs; a nodejs from elsewhere may bring its own npm, and then that one is used.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- source entries ---------------------------------------------------------------------------

# Source packages come from the same archive the machine already installs from: every binary
# entry of this release ("Types: deb", or a "deb ..." line) gets a matching source entry. Entries
# for other releases or outside archives are left alone, since those rarely serve sources.
have_sources() { apt-get source --print-uris box2d >/dev/null 2>&1; }

if ! have_sources; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  if [[ -z "$codename" ]]; then
    echo "web-setup: /etc/os-release names no VERSION_CODENAME; cannot tell which apt entries are this release's" >&2
    exit 1
  fi
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  python3 - "$codename" "$tmp" <<'PY'
import glob, os, sys

codename, out = sys.argv[1], sys.argv[2]

def ours(suites):
    return suites and all(s == codename or s.startswith(codename + "-") for s in suites)

stanzas = []
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    text = open(path, encoding="utf-8").read()
    for block in text.split("\n\n"):
        fields, order = {}, []
        key = None
        for line in block.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += "\n" + line
                continue
            key, _, value = line.partition(":")
            key = key.strip()
            fields[key] = value.strip()
            order.append(key)
        types = fields.get("Types", "").split()
        if "deb" not in types or "deb-src" in types:
            continue
        if fields.get("Enabled", "yes").lower() == "no":
            continue
        if not ours(fields.get("Suites", "").split()):
            continue
        lines = ["Types: deb-src"] + [f"{k}: {fields[k]}" for k in order if k != "Types"]
        stanzas.append("\n".join(lines))

one_line = []
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    if not os.path.exists(path):
        continue
    for line in open(path, encoding="utf-8"):
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        rest = words[1:]
        opts = []
        if rest and rest[0].startswith("["):
            while rest:
                opts.append(rest.pop(0))
                if opts[-1].endswith("]"):
                    break
        if len(rest) >= 2 and ours([rest[1]]):
            one_line.append(" ".join(["deb-src"] + opts + rest))

if stanzas:
    with open(os.path.join(out, "ridgeline-web-src.sources"), "w", encoding="utf-8") as f:
        f.write("\n\n".join(stanzas) + "\n")
if one_line:
    with open(os.path.join(out, "ridgeline-web-src.list"), "w", encoding="utf-8") as f:
        f.write("\n".join(one_line) + "\n")
if not stanzas and not one_line:
    sys.exit(f"web-setup: no apt entry for release {codename} to derive a source entry from")
PY
  for f in "$tmp"/ridgeline-web-src.*; do
    log "adding source entry /etc/apt/sources.list.d/$(basename "$f")"
    "${sudo_cmd[@]}" install -m 0644 "$f" /etc/apt/sources.list.d/
  done
  "${sudo_cmd[@]}" apt-get update -qq
  if ! have_sources; then
    echo "web-setup: apt still finds no source package for box2d after adding the source entries" >&2
    exit 1
  fi
fi

# --- fetching ---------------------------------------------------------------------------------

mkdir -p "$cache/src" "$cache/logs"

# The version apt would fetch, without the epoch, from the .dsc file name (which is URL-encoded).
source_version() {
  local pkg=$1 dsc
  dsc=$(apt-get source --print-uris "$pkg" 2>/dev/null | grep -o "'[^']*\.dsc'" | head -n1 | tr -d "'")
  dsc=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$(basename "$dsc" .dsc)")
  [[ -n "$dsc" ]] || { echo "web-setup: apt offers no source package $pkg" >&2; return 1; }
  echo "${dsc#*_}"
}

# Unpacks the source of $1 at version $2 into $cache/src/$1-$2 (once) and prints that folder.
fetch_source() {
  local pkg=$1 ver=$2 dir="$cache/src/$1-$2"
  if [[ ! -f "$dir/.unpacked" ]]; then
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -qq "$pkg=$ver" >"$cache/logs/$pkg-fetch.log" 2>&1) || {
      echo "web-setup: apt-get source $pkg=$ver failed; see $cache/logs/$pkg-fetch.log" >&2
      tail -n 20 "$cache/logs/$pkg-fetch.log" >&2
      return 1
    }
    local top
    top=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$top" "$dir"
    rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

declare -A version prefix
# Each recipe revision has prefixes of its own, so a checkout on another revision does not
# rebuild this one's libraries in their place (deps.cmake names the ones of the last run).
for pkg in box2d libsdl2 freetype libsdl2-ttf libsdl2-mixer sqlite3; do
  version[$pkg]=$(source_version "$pkg")
  prefix[$pkg]="$cache/$pkg-${version[$pkg]}-r$recipe_rev"
done

# --- building ---------------------------------------------------------------------------------

common_cflags="-Oz -flto"
emcc_version=$(emcc --version 2>/dev/null | sed -n 1p)
recipe_id() { echo "rev=$recipe_rev pkg=$1 ver=${version[$1]} cflags=$common_cflags emcc=$emcc_version"; }
is_built() { [[ -f "${prefix[$1]}/.recipe" && "$(cat "${prefix[$1]}/.recipe")" == "$(recipe_id "$1")" ]]; }
mark_built() { recipe_id "$1" >"${prefix[$1]}/.recipe"; }

cmake_common=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
              "-DCMAKE_C_FLAGS_RELEASE=$common_cflags -DNDEBUG"
              "-DCMAKE_CXX_FLAGS_RELEASE=$common_cflags -DNDEBUG")

build_box2d() {
  local src; src=$(fetch_source box2d "${version[box2d]}")
  local b="$src/build-web" p="${prefix[box2d]}"
  rm -rf "$b" "$p"
  emcmake cmake -S "$src" -B "$b" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$p" \
    -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF -DBOX2D_BUILD_DOCS=OFF
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_freetype() {
  local src; src=$(fetch_source freetype "${version[freetype]}")
  local b="$src/build-web" p="${prefix[freetype]}"
  rm -rf "$b" "$p"
  # Only TrueType outlines from memory: no compressed fonts, no PNG glyphs, no shaping.
  emcmake cmake -S "$src" -B "$b" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$p" \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_sdl2() {
  local src; src=$(fetch_source libsdl2 "${version[libsdl2]}")
  local b="$src/build-web" p="${prefix[libsdl2]}"
  rm -rf "$b" "$p"
  # Every subsystem the page does not use is off: each one spared is many slow compiler
  # checks at configure time. Kept: video and the renderer over WebGL, events and touch,
  # audio, timers, game controllers, opening a link.
  emcmake cmake -S "$src" -B "$b" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$p" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF -DSDL_LOADSO=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=ON \
    -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_VULKAN=OFF -DSDL_METAL=OFF \
    -DSDL_ASSEMBLY=OFF -DSDL_SSEMATH=OFF -DSDL_MMX=OFF -DSDL_3DNOW=OFF -DSDL_SSE=OFF \
    -DSDL_SSE2=OFF -DSDL_SSE3=OFF -DSDL_ALTIVEC=OFF -DSDL_ARMSIMD=OFF -DSDL_ARMNEON=OFF \
    -DSDL_LIBSAMPLERATE=OFF -DSDL_RPATH=OFF -DSDL_CCACHE=OFF -DSDL_WERROR=OFF
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_sdl2_ttf() {
  local src; src=$(fetch_source libsdl2-ttf "${version[libsdl2-ttf]}")
  local b="$src/build-web" p="${prefix[libsdl2-ttf]}" ft="${prefix[freetype]}"
  rm -rf "$b" "$p"
  emcmake cmake -S "$src" -B "$b" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$p" \
    -DSDL2_DIR="${prefix[libsdl2]}/lib/cmake/SDL2" -DSDL2TTF_VENDORED=OFF \
    -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON \
    -DFREETYPE_INCLUDE_DIR_ft2build="$ft/include/freetype2" \
    -DFREETYPE_INCLUDE_DIR_freetype2="$ft/include/freetype2" \
    -DFREETYPE_LIBRARY="$ft/lib/libfreetype.a"
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_sdl2_mixer() {
  local src; src=$(fetch_source libsdl2-mixer "${version[libsdl2-mixer]}")
  local b="$src/build-web" p="${prefix[libsdl2-mixer]}"
  rm -rf "$b" "$p"
  # The game's sounds are made in code and handed over as raw samples: no decoders needed.
  emcmake cmake -S "$src" -B "$b" "${cmake_common[@]}" -DCMAKE_INSTALL_PREFIX="$p" \
    -DSDL2_DIR="${prefix[libsdl2]}/lib/cmake/SDL2" -DSDL2MIXER_VENDORED=OFF \
    -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_INSTALL=ON -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_MP3=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVE=ON
  cmake --build "$b" -j "$jobs"
  cmake --install "$b"
}

build_sqlite3() {
  local src; src=$(fetch_source sqlite3 "${version[sqlite3]}")
  local b="$src/build-web" p="${prefix[sqlite3]}"
  rm -rf "$b" "$p"
  mkdir -p "$b" "$p/include" "$p/lib"
  # The amalgamation is generated natively (it needs tclsh), then compiled once with emcc.
  if [[ ! -f "$src/sqlite3.c" ]]; then
    (cd "$b" && "$src/configure" --disable-tcl >/dev/null && make -j "$jobs" sqlite3.c)
  else
    cp "$src/sqlite3.c" "$src/sqlite3.h" "$b/"
  fi
  # One thread only; no extension loading (no dlopen on the web).
  emcc $common_cflags -DNDEBUG -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -c "$b/sqlite3.c" -o "$b/sqlite3.o"
  emar rcs "$p/lib/libsqlite3.a" "$b/sqlite3.o"
  cp "$b/sqlite3.h" "$p/include/"
}

# Runs build_$2 for package $1 unless it is built already; output goes to the package's log.
run_build() {
  local pkg=$1 fn=$2 logf="$cache/logs/$1.log" start=$SECONDS
  if is_built "$pkg"; then
    log "$pkg ${version[$pkg]}: cached"
    return 0
  fi
  log "$pkg ${version[$pkg]}: building (log: $logf)"
  if ! "$fn" >"$logf" 2>&1; then
    echo "web-setup: building $pkg failed; the end of $logf:" >&2
    tail -n 30 "$logf" >&2
    return 1
  fi
  mark_built "$pkg"
  log "$pkg ${version[$pkg]}: built in $((SECONDS - start)) s"
}

# Sources are fetched one at a time (apt locks), builds run side by side where they can.
for pkg in box2d libsdl2 freetype libsdl2-ttf libsdl2-mixer sqlite3; do
  is_built "$pkg" || fetch_source "$pkg" "${version[$pkg]}" >/dev/null
done

wait_all() {
  local failed=0 pid
  for pid in "$@"; do wait "$pid" || failed=1; done
  return $failed
}

pids=()
run_build libsdl2 build_sdl2 & pids+=($!)
run_build box2d build_box2d & pids+=($!)
run_build freetype build_freetype & pids+=($!)
run_build sqlite3 build_sqlite3 & pids+=($!)
wait_all "${pids[@]}"
pids=()
run_build libsdl2-ttf build_sdl2_ttf & pids+=($!)
run_build libsdl2-mixer build_sdl2_mixer & pids+=($!)
wait_all "${pids[@]}"

# The JSON library is headers only: the installed headers are copied, keyed by version.
json_ver=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
json_prefix="$cache/nlohmann-json-$json_ver"
if [[ ! -f "$json_prefix/include/nlohmann/json.hpp" ]]; then
  mkdir -p "$json_prefix/include"
  cp -r /usr/include/nlohmann "$json_prefix/include/"
fi

# What CMake reads to find every prefix (cmake/web.cmake).
{
  echo "# Written by scripts/web-setup.sh: the prefixes of the WebAssembly libraries."
  echo "set(RIDGELINE_WEB_BOX2D \"${prefix[box2d]}\")"
  echo "set(RIDGELINE_WEB_SDL2 \"${prefix[libsdl2]}\")"
  echo "set(RIDGELINE_WEB_FREETYPE \"${prefix[freetype]}\")"
  echo "set(RIDGELINE_WEB_SDL2_TTF \"${prefix[libsdl2-ttf]}\")"
  echo "set(RIDGELINE_WEB_SDL2_MIXER \"${prefix[libsdl2-mixer]}\")"
  echo "set(RIDGELINE_WEB_SQLITE3 \"${prefix[sqlite3]}\")"
  echo "set(RIDGELINE_WEB_JSON \"$json_prefix\")"
} >"$cache/deps.cmake.tmp"
mv "$cache/deps.cmake.tmp" "$cache/deps.cmake"
log "libraries ready in $cache (deps.cmake)"
