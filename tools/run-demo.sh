#!/bin/sh
# Starts the demo shard from the given build directory.
build=${1:-build}
exec "$build/orvalde"
