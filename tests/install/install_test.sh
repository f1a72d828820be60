#!/usr/bin/env bash
# The game as a player gets it, with the source and build folders out of its sight (a mount
# namespace lays an empty folder over each) and started from an unrelated folder: installed with
# `cmake --install` and then moved, or unpacked from the Debian packages, which are checked too.
# Its first menu frame must be the build tree's, byte for byte.
# The relay package is then tried as a service (relay_service_test.sh).
#   install_test.sh prefix|package SOURCE_DIR BUILD_DIR VERSION APP_ID WEB_BUILD
set -euo pipefail
mode=$1 src=$2 build=$3 version=$4 app_id=$5 web=$6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$mode" = package ]; then
  for tool in dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (bash tools/dev.sh test installs it)"
      exit 77
    fi
  done
  if [ ! -f "$web/index.html" ]; then
    echo "SKIP: no browser build in $web for the relay package (bash tools/web/build.sh)"
    exit 77
  fi
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavro-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
case "$tmp/" in
  "$src"/* | "$build"/*) fail "the temporary folder $tmp lies inside a tree it must hide" ;;
esac
mkdir -p "$tmp/home" "$tmp/elsewhere"

# The game with nothing of the caller's environment (no TAVRO_ASSETS), from a folder of its own.
game() {
  (cd "$tmp/elsewhere" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" SDL_VIDEODRIVER=dummy \
    SDL_AUDIODRIVER=dummy TAVRO_SERVER=ws://127.0.0.1:9/ws "$@")
}
# The same where the source and build folders are empty.
hidden_game() {
  (cd "$tmp/elsewhere" &&
    unshare -rm sh -e -c 'mount -t tmpfs none "$0"; mount -t tmpfs none "$1"; shift; exec "$@"' \
      "$build" "$src" env -i PATH=/usr/bin:/bin HOME="$tmp/home" SDL_VIDEODRIVER=dummy \
      SDL_AUDIODRIVER=dummy TAVRO_SERVER=ws://127.0.0.1:9/ws "$@")
}
unshare -rm true || fail "this system cannot make a mount namespace (unshare -rm)"

game "$build/bin/zuzida-tavro" --screenshot "$tmp/build.png" >/dev/null ||
  fail "the build tree's game took no screenshot"

has() { grep -qxF "$2" "$1" || fail "$(basename "$1" .list) lacks $2"; }

# Option by option and default by default, each program's --help and its manual agree (the
# pages are written from the same tables; this checks that nothing in between lost an entry).
manuals_match_help() {
  local r=$1 name dir page
  for p in tavro-relay:bin:man1/tavro-relay.1.gz zuzida-tavro:games:man6/zuzida-tavro.6.gz; do
    IFS=: read -r name dir page <<<"$p"
    game "$r/$dir/$name" --help >"$tmp/$name.help"
    MANWIDTH=2000 man -l "$r/share/man/$page" 2>/dev/null | col -bx >"$tmp/$name.man"
    python3 "$src/tests/install/usage_vs_manual.py" "$tmp/$name.help" "$tmp/$name.man" OPTIONS \
      ENVIRONMENT || fail "$name --help and its manual differ"
  done
}

if [ "$mode" = prefix ]; then
  cmake --install "$build" --prefix "$tmp/stage" >/dev/null
  mv "$tmp/stage" "$tmp/moved" # the prefix it was installed for exists no more
  root=$tmp/moved
  bindir=bin
  [ "$(ls "$root/bin")" = "$(printf 'tavro-relay\nzuzida-tavro')" ] ||
    fail "bin holds $(ls "$root/bin" | tr '\n' ' '), not just the game and the relay"
  # The unit is written for the prefix it was installed to, and not for /usr/local.
  grep -qx "ExecStart=$tmp/stage/bin/tavro-relay" "$root/lib/systemd/system/tavro-relay.service" ||
    fail "the unit does not start $tmp/stage/bin/tavro-relay"
  grep -qx "EnvironmentFile=-$tmp/stage/etc/default/tavro-relay" \
    "$root/lib/systemd/system/tavro-relay.service" || fail "the unit does not read $tmp/stage/etc"
else
  cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack failed"; }
  arch=$(dpkg --print-architecture)
  game_deb=$tmp/pkg/zuzida-tavro_${version}_${arch}.deb
  relay_deb=$tmp/pkg/tavro-relay_${version}_${arch}.deb
  [ -f "$game_deb" ] && [ -f "$relay_deb" ] || fail "cpack made $(ls "$tmp/pkg")"

  for deb in "$game_deb" "$relay_deb"; do
    name=$(dpkg-deb -f "$deb" Package)
    dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' >"$tmp/$name.list"
    # Nothing but the two programs is executable: the developer tools stay in the build tree.
    dpkg-deb -c "$deb" | awk '$1 ~ /^-..x/ { print $6 }' >"$tmp/$name.exe"
    has "$tmp/$name.list" "/usr/share/doc/$name/copyright"
    has "$tmp/$name.list" "/usr/share/doc/$name/changelog.gz"
  done
  [ "$(cat "$tmp/zuzida-tavro.exe")" = ./usr/games/zuzida-tavro ] ||
    fail "the game package's programs: $(cat "$tmp/zuzida-tavro.exe")"
  [ "$(cat "$tmp/tavro-relay.exe")" = ./usr/bin/tavro-relay ] ||
    fail "the relay package's programs: $(cat "$tmp/tavro-relay.exe")"
  list=$tmp/zuzida-tavro.list
  for f in fonts/Nunito.ttf fonts/LilitaOne.ttf sprites/sled.png ui/menu_bg.webp icons/icon-64.png; do
    has "$list" "/usr/share/zuzida-tavro/$f"
  done
  # The fonts where fonts go (the game's folder links to them), their licence in the copyright.
  for f in Nunito.ttf LilitaOne.ttf; do
    has "$list" "/usr/share/fonts/truetype/zuzida-tavro/$f"
  done
  for size in 16 24 32 48 64 128 256 512; do
    has "$list" "/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  has "$list" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  has "$list" "/usr/share/applications/$app_id.desktop"
  has "$list" "/usr/share/metainfo/$app_id.metainfo.xml"
  has "$list" /usr/share/man/man6/zuzida-tavro.6.gz
  has "$tmp/tavro-relay.list" /usr/share/man/man1/tavro-relay.1.gz
  for f in /usr/lib/systemd/system/tavro-relay.service /etc/default/tavro-relay \
    /usr/share/doc/tavro-relay/examples/haproxy.cfg /usr/share/tavro-relay/web/index.html \
    /usr/share/tavro-relay/web/sw.js /usr/share/lintian/overrides/tavro-relay; do
    has "$tmp/tavro-relay.list" "$f"
  done
  # The game's program, named by its contents, with both compressed copies.
  for ext in wasm wasm.gz wasm.br; do
    grep -qE "^/usr/share/tavro-relay/web/zuzida-tavro\.[0-9a-f]+\.$ext\$" "$tmp/tavro-relay.list" ||
      fail "the relay package holds no zuzida-tavro.HASH.$ext"
  done
  if grep -q '/usr/local' "$tmp/tavro-relay.list" "$list"; then fail "a package holds /usr/local"; fi
  if grep -q '^/usr/share/zuzida-tavro/src' "$list"; then fail "the SVG sources were packaged"; fi

  # dpkg-shlibdeps found what each program links: the game its SDL, the relay no SDL at all.
  game_deps=$(dpkg-deb -f "$game_deb" Depends)
  relay_deps=$(dpkg-deb -f "$relay_deb" Depends)
  for lib in libsdl2-2.0-0 libsdl2-image-2.0-0 libfreetype6 libharfbuzz0b libc6; do
    [[ ", $game_deps" == *", $lib "* ]] || fail "the game does not depend on $lib: $game_deps"
  done
  for lib in libssl3 libsqlite3-0 libc6; do
    [[ ", $relay_deps" == *", $lib "* ]] || fail "the relay does not depend on $lib: $relay_deps"
  done
  [[ "$relay_deps" != *libsdl2* ]] || fail "the relay depends on SDL: $relay_deps"

  # Any error or warning fails; the remaining notes are printed for whoever reads the log.
  lintian --fail-on error,warning --display-info --pedantic --show-overrides "$game_deb" \
    "$relay_deb" >"$tmp/lintian.txt" 2>&1 || { cat "$tmp/lintian.txt"; fail "lintian"; }
  echo "lintian:"
  grep -v 'root privileges' "$tmp/lintian.txt" || true
  # No shipped program without Debian's hardening (lintian's hardening-* notes).
  if grep -q 'hardening-' "$tmp/lintian.txt"; then fail "a program is not hardened"; fi

  mkdir -p "$tmp/root"
  dpkg-deb -x "$game_deb" "$tmp/root"
  dpkg-deb -x "$relay_deb" "$tmp/root"
  root=$tmp/root/usr
  bindir=games
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
      fail "the software-centre entry does not validate"
  fi
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/$app_id.desktop" ||
      fail "the desktop entry does not validate"
  fi
  grep -q "StartupWMClass=$app_id\$" "$root/share/applications/$app_id.desktop" ||
    fail "the desktop entry does not match the window class $app_id"
  # The changelog and the software-centre entry announce the version being packaged.
  zcat "$root/share/doc/zuzida-tavro/changelog.gz" | head -n 1 | grep -qF "zuzida-tavro ($version)" ||
    fail "the changelog's first entry is not version $version"
  grep -o '<release version="[^"]*"' "$root/share/metainfo/$app_id.metainfo.xml" | head -n 1 |
    grep -qF "\"$version\"" || fail "the metainfo's newest release is not $version"
  grep -q 'SIL OPEN FONT LICENSE' "$root/share/doc/zuzida-tavro/copyright" ||
    fail "the fonts' licence is not in the copyright file"
  manuals_match_help "$root"
  bash "$src/tests/install/relay_service_test.sh" "$relay_deb" "$tmp/service"
fi

[ "$(game "$root/$bindir/zuzida-tavro" --version)" = "zuzida-tavro $version" ] ||
  fail "the installed game's --version"
[ "$(game "$root/bin/tavro-relay" --version)" = "tavro-relay $version" ] ||
  fail "the installed relay's --version"

hidden_game "$root/$bindir/zuzida-tavro" --screenshot "$tmp/installed.png" >/dev/null ||
  fail "the installed game took no screenshot with the trees out of reach"
cmp -s "$tmp/build.png" "$tmp/installed.png" ||
  fail "the installed game's menu differs from the build tree's"

# Without its fonts it says so and fails instead of drawing a menu without text.
mv "$root/share/zuzida-tavro/fonts" "$root/share/zuzida-tavro/fonts.away"
status=0
hidden_game "$root/$bindir/zuzida-tavro" --screenshot "$tmp/nofonts.png" >/dev/null \
  2>"$tmp/nofonts.err" || status=$?
[ "$status" = 1 ] || fail "without fonts the game exited with $status, not 1"
[ -s "$tmp/nofonts.err" ] || fail "without fonts the game said nothing on standard error"
[ ! -e "$tmp/nofonts.png" ] || fail "without fonts the game still saved a picture"
echo "the installed game ($mode) shows the build tree's menu"
