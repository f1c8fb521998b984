#!/usr/bin/env bash
# The program on a Wayland session that has no Xwayland: it names what is missing and ends
# with a failing status, before any window.
#   check-without-xwayland.sh PROGRAM
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"

status=0
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 \
    WAYLAND_DISPLAY=wayland-0 timeout 30 "$program" >"$home/out" 2>&1 || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "FAIL: status $status"; exit 1; }
grep -q "no Xwayland" "$home/out" || { echo "FAIL: no word of Xwayland:"; cat "$home/out"; exit 1; }
echo "without Xwayland: status $status, $(cat "$home/out")"
