#!/usr/bin/env bash
# A load run through HAProxy onto several relay instances sharing one Redis, on this machine:
# how many of the race frames cross between instances, and the rooms' latency.
#   bash bench/server/cluster_load.sh [--instances N] [--threads T] [--rooms R] [--seconds S]
#                                     [--leastconn] [--build DIR] [-- relay-load options...]
# By default the front routes by room code (the relays run with --by-room); --leastconn gives
# each connection to the instance with fewest instead, as before, so most pairs are split.
# Everything runs in a temporary folder on loopback and is stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."

instances=4 threads=2 rooms=1000 seconds=10 balance=by-room build=build
while [ $# -gt 0 ]; do
  case "$1" in
    --instances) instances=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --rooms) rooms=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --leastconn) balance=leastconn; shift ;;
    --build) build=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

relay=$build/bin/tavro-relay load=$build/bin/relay-load
[ -x "$relay" ] && [ -x "$load" ] || { echo "build $relay and $load first" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
stop() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap stop EXIT

# Ports the kernel is not using now, one per line.
free_ports() {
  python3 - "$1" <<'EOF'
import socket, sys
socks = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in socks: s.bind(("127.0.0.1", 0))
for s in socks: print(s.getsockname()[1])
EOF
}
mapfile -t ports < <(free_ports $((instances + 2)))
redis_port=${ports[0]} front_port=${ports[1]}

redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$tmp" \
  --logfile "$tmp/redis.log" &
pids+=($!)
until redis-cli -p "$redis_port" ping >/dev/null 2>&1; do sleep 0.1; done

extra=()
[ "$balance" = by-room ] && extra=(--by-room)
metrics=""
for i in $(seq 1 "$instances"); do
  port=${ports[$((i + 1))]}
  # Every simulated player comes from loopback, with no front's header: no per-address caps.
  "$relay" --port "$port" --redis "redis://127.0.0.1:$redis_port" --db "$tmp/rank$i.db" \
    --threads "$threads" --exempt-loopback --quiet "${extra[@]}" >"$tmp/relay$i.out" 2>&1 &
  pids+=($!)
  metrics+="${metrics:+,}127.0.0.1:$port"
done

{
  # Two descriptors a connection (the player's and the relay's), below the hard limit.
  echo "global"
  echo "  maxconn $(( ($(ulimit -Hn) - 200) / 2 ))"
  echo "defaults"
  echo "  mode http"
  echo "  timeout connect 2s"
  echo "  timeout client 60s"
  echo "  timeout server 60s"
  echo "  timeout tunnel 1h"
  echo "frontend tavro"
  echo "  bind 127.0.0.1:$front_port"
  echo "  default_backend relays"
  echo "backend relays"
  if [ "$balance" = by-room ]; then
    echo "  balance url_param room"
    echo "  hash-type consistent"
  else
    echo "  balance leastconn"
  fi
  echo "  option httpchk GET /health"
  for i in $(seq 1 "$instances"); do
    echo "  server relay$i 127.0.0.1:${ports[$((i + 1))]} check inter 1s rise 1"
  done
} >"$tmp/haproxy.cfg"
ulimit -n "$(ulimit -Hn)"
haproxy -db -f "$tmp/haproxy.cfg" >"$tmp/haproxy.log" 2>&1 &
pids+=($!)
sleep 0.5
kill -0 "${pids[-1]}" 2>/dev/null || { cat "$tmp/haproxy.log" >&2; exit 1; }
# Up once every relay answers /health through the front's checks (a second or two).
for i in $(seq 1 "$instances"); do
  until curl -sf "http://127.0.0.1:${ports[$((i + 1))]}/health" >/dev/null; do sleep 0.1; done
done
until curl -sf "http://127.0.0.1:$front_port/health" >/dev/null; do sleep 0.1; done
sleep 2

echo "instances: $instances x $threads threads, front: $balance, rooms: $rooms"
"$load" --url "ws://127.0.0.1:$front_port/ws" --metrics "$metrics" --rooms "$rooms" \
  --seconds "$seconds" "$@"
