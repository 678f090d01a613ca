#!/bin/sh
# Starts the demo shard from the given build directory. The first start writes
# the demo client data and the default scripts into demo/.
set -e
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
demo="$top/demo"
if [ ! -f "$demo/muls/map0.mul" ]; then
  echo "Writing the demo client data into $demo/muls ..."
  mkdir -p "$demo"
  "$top/$build/orvalde-mkdata" -q "$demo/muls" "$demo"
fi
cp -n "$top"/data/*.scp "$demo"/ 2>/dev/null || true
cd "$demo"
echo "The server's start-up sequence is not built yet: it prints its version and exits."
exec "$top/$build/orvalde"
