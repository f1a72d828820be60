#!/usr/bin/env bash
# A screenshot of one page of the browser build in headless Chromium (software WebGL, driven by
# cdp_shot.py), served from build-web/bin by a static server on loopback that lives only as long as
# the shot. Also prints the time from navigation to the page's first frame.
#   bash tools/web/page_shot.sh PAGE.html OUT.png [WIDTHxHEIGHT]
set -euo pipefail
source "$(dirname "$0")/env.sh"
page=${1:?usage: page_shot.sh PAGE.html OUT.png [WxH]}
out=$(realpath -m "${2:?usage: page_shot.sh PAGE.html OUT.png [WxH]}")
size=${3:-1280x720}
dir="$WEB_ROOT_DIR/build-web/bin"
[ -f "$dir/$page" ] || { echo "page_shot: no $dir/$page (bash tools/dev.sh web --build-only)" >&2; exit 1; }

tmp=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# Port 0: the system picks a free one, which the server prints.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dir" >"$tmp/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 50); do
  port=$(sed -nE 's/.* port ([0-9]+) .*/\1/p' "$tmp/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "page_shot: the static server did not start" >&2; exit 1; }

"$WEB_TOOLS_DIR/cdp_shot.py" "http://127.0.0.1:$port/$page" "$out" --size "$size"
