#!/bin/sh
# Starts the demo shard from the given build directory. The first start
# writes the demo client data, copies the shipped scripts (never over a file
# already there) and writes a settings file for the demo directory; the
# server itself makes the administrator account on its first start.
#
# Environment:
#   ORVALDE_DEMO_DIR        the demo directory (default: demo/ in the checkout)
#   ORVALDE_LISTEN_ADDRESS  listen on this one IPv4 address (default: all)
#   ORVALDE_ADMIN_PASSWORD  the administrator's password on the first start
#                           (default: a random one, printed once)
set -e
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in /*) ;; *) build="$top/$build" ;; esac
demo=${ORVALDE_DEMO_DIR:-"$top/demo"}
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
mkdir -p "$demo/boards"

if [ ! -f "$demo/muls/map0.mul" ]; then
  echo "Writing the demo client data into $demo/muls ..."
  "$build/orvalde-mkdata" -q "$demo/muls" "$demo"
fi
for script in "$top"/data/*.scp "$top"/data/*.gmp "$top"/data/*.qsf; do
  name=$(basename "$script")
  [ -e "$demo/$name" ] || cp "$script" "$demo/$name"
done
if [ ! -f "$demo/server.scp" ]; then
  cat > "$demo/server.scp" <<SCP
// Settings of the demo shard.
SECTION MULS
{
AUTODETECT 0
MULPATH $demo/muls/
}

SECTION GAMESERVERNETWORKING
{
GAMESERVERPORT 2593
}

SECTION MINILOGINSERVER
{
SHARDNAME Orvalde demo
CLIENTRELAYADDRESS 127.0.0.1
}

SECTION MSGBOARDS
{
MSGBOARDPATH $demo/boards/
MSGPOSTACCESS 1
}

EOF
SCP
fi

port=$(sed -n 's/^GAMESERVERPORT[ =]*\([0-9][0-9]*\).*/\1/p' "$demo/server.scp" | tail -n 1)
relay=$(sed -n 's/^CLIENTRELAYADDRESS[ =]*\([^ ]*\).*/\1/p' "$demo/server.scp" | tail -n 1)
address=${ORVALDE_LISTEN_ADDRESS:-"any address of this machine (127.0.0.1 here)"}
cat <<TEXT
Orvalde demo shard in $demo
  Connect to: $address, port ${port:-2593}
  Account:    admin (its password is printed below on the first start only,
              or is the one given in ORVALDE_ADMIN_PASSWORD then)
  After the login clients are sent on to ${relay:-127.0.0.1}: a client on
  another machine needs CLIENTRELAYADDRESS in $demo/server.scp set to this
  machine's address.
  Stop the shard with Ctrl-C.

TEXT
cd "$demo"
if [ ! -f "$demo/orvitems.wsc" ]; then
  cat <<TEXT
First start of this shard: its world files (orvitems.wsc, orvpcs.wsc) are
written at its first save, so the lines below saying they are not found
("ERROR: orvitems.wsc not found. No items will be loaded.") are expected.

TEXT
fi
# The shard's standing decoration is imported once, into a world not yet saved.
if [ ! -f "$demo/orvitems.wsc" ] && [ -f "$demo/05108000_demo.qsf" ]; then
  exec "$build/orvalde" import 05108000_demo.qsf
fi
exec "$build/orvalde"
