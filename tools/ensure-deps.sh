#!/bin/sh
# Checks the Debian packages the build needs; installs them when running as root.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v pkg-config >/dev/null 2>&1 || missing="$missing pkg-config"
[ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
[ -f /usr/include/sodium.h ] || missing="$missing libsodium-dev"
if [ "${ORV_NEED_BENCH:-0}" = 1 ] && [ ! -f /usr/include/benchmark/benchmark.h ]; then
  missing="$missing libbenchmark-dev"
fi
# The browser test of the status pages runs when chromium is there: it is
# installed when it can be, and its absence never fails this check.
if ! command -v chromium >/dev/null 2>&1 && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium >/dev/null 2>&1 || true
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing:$missing"
  DEBIAN_FRONTEND=noninteractive apt-get install -y $missing || {
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $missing; } || exit 1
  exit 0
fi
echo "Missing packages. Please run:"
echo "  sudo apt-get install -y$missing"
exit 1
