#!/usr/bin/env bash
# The relay package as `apt install` leaves it, tried in a throwaway root: the package unpacked
# over a read-only view of this system (/usr and /etc overlaid, nothing of the host changed), its
# unit checked by systemd-analyze, then the relay started exactly as the unit starts it (its
# ExecStart, its Environment= lines, then its EnvironmentFile, in its WorkingDirectory), in a
# network namespace of its own so that the port the package sets is free, and the game's page
# loaded from it as a browser would. Finally the maintainer scripts are checked for the three
# moments debhelper handles: enable on install, restart on upgrade, stop on removal.
#   relay_service_test.sh RELAY_DEB WORK_DIR
set -euo pipefail
deb=$1 work=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

pkg=$work/relay-files
root=$work/relay-root
mkdir -p "$pkg" "$root"/{usr,etc,dev,proc,tmp,run,var/lib/tavro-relay}
dpkg-deb -x "$deb" "$pkg"
for d in bin lib lib64 sbin; do [ -L "/$d" ] && ln -s "$(readlink "/$d")" "$root/$d"; done

unit=/usr/lib/systemd/system/tavro-relay.service
[ -f "$pkg$unit" ] || fail "the package has no $unit"
grep -q '/usr/local' "$pkg$unit" && fail "the unit names /usr/local: $(grep /usr/local "$pkg$unit")"
value() { sed -n "s/^$1=//p" "$pkg$unit"; }
exec_start=$(value ExecStart)
workdir=$(value WorkingDirectory)
env_file=$(value EnvironmentFile)
env_file=${env_file#-}
[ "$exec_start" = /usr/bin/tavro-relay ] || fail "ExecStart is '$exec_start'"
[ "$env_file" = /etc/default/tavro-relay ] || fail "EnvironmentFile is '$env_file'"
[ -f "$pkg$env_file" ] || fail "the package has no $env_file"
# Every Environment= assignment, then the file's, which win (systemd's order).
{
  value Environment | tr ' ' '\n'
  grep -E '^[A-Z_]+=' "$pkg$env_file"
} >"$work/relay.env"
grep -q '^TAVRO_RELAY_WEB=/usr/share/tavro-relay/web$' "$work/relay.env" ||
  fail "the unit does not serve the page: $(cat "$work/relay.env")"
port=$(sed -n 's/^TAVRO_RELAY_PORT=//p' "$work/relay.env" | tail -n 1)
[ -n "$port" ] || fail "the defaults file sets no port"

cat >"$root/run/as-unit.sh" <<EOF
set -eu
cd "$workdir"
exec env -i PATH=/usr/bin:/bin \$(cat /run/relay.env) $exec_start
EOF
cp "$work/relay.env" "$root/run/relay.env"

cat >"$work/inside.sh" <<EOF
set -eu
ip link set lo up
mount -t overlay overlay -o lowerdir="$pkg/usr:/usr" "$root/usr"
mount -t overlay overlay -o lowerdir="$pkg/etc:/etc" "$root/etc"
mount --rbind /dev "$root/dev"
mount --rbind /proc "$root/proc"
mount -t tmpfs none "$root/tmp"

chroot "$root" systemd-analyze verify --man=yes "$unit" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt"; echo "FAIL: systemd-analyze verify"; exit 1; }
chroot "$root" systemd-analyze security --offline=true "$unit" 2>/dev/null | tail -n 1 ||
  true

chroot "$root" /bin/sh /run/as-unit.sh >"$work/relay.out" 2>"$work/relay.err" &
relay=\$!
# The relay prints its address once it listens; wait for that, within a bound.
timeout 30 sh -c 'until grep -q "listening on" "$work/relay.out"; do
  kill -0 '\$relay' 2>/dev/null || exit 1; sleep 0.1; done' ||
  { cat "$work/relay.err"; echo "FAIL: the relay did not start as its unit starts it"; exit 1; }
base=http://127.0.0.1:$port
curl -fsS "\$base/" -o "$work/page.html"
cmp -s "$work/page.html" "$pkg/usr/share/tavro-relay/web/index.html" ||
  { echo "FAIL: / is not the packaged page"; exit 1; }
# What the page loads, as a browser asks for it (gzip taken), and the relay's health.
# The game's files are named by their contents (zuzida-tavro.HASH.js and the like): the ones the
# page names, and at least a program, its code and its data among them.
files=\$(grep -oE 'zuzida-tavro[-a-z]*\.[0-9a-f]+\.(js|wasm|data)' "$work/page.html" | sort -u)
for kind in js wasm data; do
  echo "\$files" | grep -q "\.\$kind\$" || { echo "FAIL: the page loads no game (no .\$kind)"; exit 1; }
done
for f in \$files manifest.webmanifest sw.js; do
  code=\$(curl -s --compressed -o /dev/null -w '%{http_code}' "\$base/\$f")
  [ "\$code" = 200 ] || { echo "FAIL: \$f answered \$code"; exit 1; }
done
curl -fsS "\$base/health" | grep -q '"rooms":0' || { echo "FAIL: /health"; exit 1; }
grep -qF "ws://0.0.0.0:$port/ws" "$work/relay.out" ||
  { cat "$work/relay.out"; echo "FAIL: not listening on every interface"; exit 1; }
[ -f "$root/var/lib/tavro-relay/tavro-relay.db" ] ||
  { echo "FAIL: the database is not in the state folder"; exit 1; }
kill -TERM \$relay
wait \$relay || { cat "$work/relay.err"; echo "FAIL: the relay's stop"; exit 1; }
# Its log lines are JSON, for the journal.
head -n 1 "$work/relay.err" | grep -q '^{' || { echo "FAIL: log lines are not JSON"; exit 1; }
EOF
unshare -rmn bash "$work/inside.sh" || fail "the relay as its unit runs it"

# The maintainer scripts, with systemctl and debhelper's helpers replaced by a recorder, on a
# system where systemd runs (/run/systemd/system exists in the scripts' view).
ctl=$work/ctl
mkdir -p "$ctl/bin" "$ctl/run/systemd/system"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$ctl" >"$ctl/bin/$tool"
  chmod +x "$ctl/bin/$tool"
done
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/default/tavro-relay "$work/control/conffiles" ||
  fail "the defaults file is not a conffile"
script() {
  : >"$ctl/calls"
  # Each script asks for /run/systemd/system; it is seen in the recorder's folder.
  sed "s|/run/systemd/system|$ctl/run/systemd/system|g" "$work/control/$1" >"$work/$1.sh"
  PATH="$ctl/bin:$PATH" sh -e "$work/$1.sh" "${@:2}"
  cat "$ctl/calls"
}
calls=$(script postinst configure)
grep -q "deb-systemd-helper enable tavro-relay.service" <<<"$calls" || fail "install: $calls"
grep -q "deb-systemd-invoke start tavro-relay.service" <<<"$calls" || fail "install: $calls"
calls=$(script postinst configure 0.0.9)
grep -q "deb-systemd-invoke restart tavro-relay.service" <<<"$calls" || fail "upgrade: $calls"
calls=$(script prerm upgrade 0.1.1)
[ -z "$calls" ] || fail "an upgrade stops the relay before its restart: $calls"
calls=$(script prerm remove)
grep -q "deb-systemd-invoke stop tavro-relay.service" <<<"$calls" || fail "removal: $calls"
calls=$(script postrm purge)
grep -q "deb-systemd-helper purge tavro-relay.service" <<<"$calls" || fail "purge: $calls"
echo "the relay package runs as its unit says and serves the game's page"
