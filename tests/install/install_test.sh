#!/usr/bin/env bash
# The desktop install: `cmake --install` of BUILD into a fresh prefix, then moved elsewhere
# as a package's files are, gives a game that runs from there with no source tree: it checks
# its levels, rides one headless and opens its window with its icon; the launcher, icons and
# description lie where a desktop looks for them. Run by CTest: install_test.sh BUILD
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/first" >/dev/null || fail "cmake --install failed"
# The assets are found from the program's own folder, not from the prefix it was built for.
mv "$work/first" "$work/prefix"
prefix=$work/prefix
sizes=(16 32 48 64 128 256 512)
files=(bin/ridgeline share/ridgeline/config/game.json share/ridgeline/levels/level29.json
  share/ridgeline/bikes/bike3.json share/ridgeline/fonts/DejaVuSans.ttf
  share/ridgeline/icons/ridgeline-64.png share/ridgeline/privacy/policy.html
  share/ridgeline/privacy/my-data.html
  share/applications/ridgeline.desktop share/metainfo/ridgeline.metainfo.xml)
for size in "${sizes[@]}"; do files+=("share/icons/hicolor/${size}x${size}/apps/ridgeline.png"); done
for f in "${files[@]}"; do
  [[ -f $prefix/$f ]] || fail "$f is not in the install"
done
[[ -x $prefix/bin/ridgeline ]] || fail "bin/ridgeline is not executable"

# The launcher starts the installed program by name and shows the installed icon.
launcher=$prefix/share/applications/ridgeline.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Exec=ridgeline' 'Icon=ridgeline' 'Terminal=false'; do
  grep -qxF "$line" "$launcher" || fail "ridgeline.desktop lacks the line '$line'"
done
grep -q '<launchable type="desktop-id">ridgeline.desktop</launchable>' \
  "$prefix/share/metainfo/ridgeline.metainfo.xml" || fail "the metainfo does not launch ridgeline.desktop"
# The AppStream tool, where it is installed, checks the description, launcher and icons
# together; a warning that the id is not a reversed domain name is the one allowed.
if command -v appstreamcli >/dev/null 2>&1; then
  report=$(appstreamcli validate-tree --no-net --no-color "$prefix" 2>&1 || true)
  if grep -E '^ *[EW]:' <<<"$report" | grep -v 'cid-desktopapp-is-not-rdns' | grep -q .; then
    fail "appstreamcli validate-tree: $report"
  fi
  grep -q 'ridgeline.metainfo.xml' <<<"$report" || fail "appstreamcli found no metainfo: $report"
fi

# Run from elsewhere, with nothing pointing at the source tree's assets.
unset RIDGELINE_ASSETS
cd "$work"
program=$prefix/bin/ridgeline
out=$("$program" --check-levels) || fail "--check-levels from the install failed: $out"
grep -q '^29 of 29 level files are good$' <<<"$out" || fail "--check-levels said: $out"
line=$(SDL_VIDEODRIVER=offscreen "$program" --data-dir "$work/data" --headless --level 2 --autopilot) ||
  fail "a headless ride from the install failed: $line"
grep -q '"result": "finished"' <<<"$line" || fail "the headless ride did not finish: $line"
# A window (SDL's offscreen driver): the icon is read from the install. The system's GL
# driver leaks on unload where no suppression can name it (see tests/app/e2e_test.cpp).
err=$(SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 \
  "$program" --data-dir "$work/data" --level 1 --frames 3 2>&1 >/dev/null) ||
  fail "a windowed run from the install failed: $err"
if grep -qi 'icon' <<<"$err"; then fail "the window has no icon: $err"; fi

# The levels read are the installed ones: a damaged installed level is reported by its path.
echo '{' >"$prefix/share/ridgeline/levels/level5.json"
out=$("$program" --check-levels) && fail "a damaged installed level passed --check-levels"
grep -qF "$prefix/share/ridgeline/levels/level5.json" <<<"$out" ||
  fail "the damaged level was not read from the install: $out"
echo "install test: the install in a moved prefix runs"
