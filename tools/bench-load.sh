#!/usr/bin/env bash
# Starts a demo shard in a temporary directory (accounts made on the first
# login, loopback only) and plays it with orvalde-load; the shard is stopped
# and the directory removed afterwards. The exit status is orvalde-load's.
#
#   tools/bench-load.sh [build directory] [players] [steps] [walkers]
#
# Defaults: build-bench, 32 players, 80 steps, no walkers. With walkers,
# those enter first and walk while the players log in at once.
set -u
build=${1:-build-bench}
players=${2:-32}
steps=${3:-80}
walkers=${4:-0}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac

dir=$(mktemp -d /tmp/orvalde-load-XXXXXX) || exit 1
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

"$build/orvalde-mkdata" -q "$dir/muls" "$dir" || exit 1
for script in "$top"/data/*.scp; do
  name=$(basename "$script")
  [ -e "$dir/$name" ] || cp "$script" "$dir/$name"
done

# A port outside the kernel's range for bind(0) and outgoing connections,
# so no other process is handed it by chance; a start that finds it taken
# anyway (exit 255, "Unable to bind socket") tries another.
read -r low high < /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || { low=32768; high=60999; }
pick_port() {
  for try in $(seq 0 200); do
    if [ $(( RANDOM % 2 )) -eq 0 ] || [ "$high" -ge 65535 ]; then
      candidate=$(( 10000 + (RANDOM % 10000) ))
    else
      candidate=$(( high + 1 + (RANDOM % (65535 - high)) ))
    fi
    [ "$candidate" -ge "$low" ] && [ "$candidate" -le "$high" ] && continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

write_settings() {
  cat > "$dir/server.scp" <<SCP
SECTION MULS
{
AUTODETECT 0
MULPATH $dir/muls/
}

SECTION GAMESERVERNETWORKING
{
GAMESERVERPORT $1
}

SECTION MINILOGINSERVER
{
CLIENTRELAYADDRESS 127.0.0.1
}

SECTION ACCOUNTS
{
AUTO_CREATE_ACCTS 1
}

EOF
SCP
}

cd "$dir"
started=
for attempt in 1 2 3 4 5; do
  port=$(pick_port) || { echo "no free port found" >&2; exit 1; }
  write_settings "$port"
  ORVALDE_LISTEN_ADDRESS=127.0.0.1 ORVALDE_ADMIN_PASSWORD=load-bench-only "$build/orvalde" > "$dir/server.out" 2>&1 &
  pid=$!
  for try in $(seq 1 1200); do
    grep -q "Orvalde: Startup Complete" "$dir/server.out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -q "Orvalde: Startup Complete" "$dir/server.out"; then
    started=1
    break
  fi
  if kill -0 "$pid" 2>/dev/null; then
    echo "the shard did not start in time" >&2
    exit 1
  fi
  wait "$pid" 2>/dev/null
  status=$?
  pid=
  if [ "$status" -eq 255 ] && grep -q "Unable to bind socket" "$dir/server.out"; then
    echo "port $port was taken; trying another" >&2
    continue
  fi
  echo "the shard did not start:" >&2
  cat "$dir/server.out" >&2
  exit 1
done
[ -n "$started" ] || { echo "no port could be bound" >&2; exit 1; }

echo "orvalde-load: $players players, $steps steps each, $walkers walkers, against a fresh shard on port $port"
"$build/orvalde-load" --port "$port" --players "$players" --steps "$steps" --walkers "$walkers" --pid "$pid"
status=$?
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
exit $status
