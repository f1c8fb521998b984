#!/usr/bin/env bash
# The program on a Wayland session whose compositor runs an Xwayland that is not installed
# (DISPLAY set, nothing answering there): it says so and ends with status 1, before any window.
#   check-xwayland-missing.sh PROGRAM
set -euo pipefail
[ -n "${DISPLAY:-}" ] || { echo "FAIL: the session set no DISPLAY"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
timeout 30 "$1" >"$out" 2>&1 || status=$?
[ "$status" -eq 1 ] || { echo "FAIL: status $status:"; cat "$out"; exit 1; }
grep -q "Xwayland did not start or is not installed" "$out" && grep -q "Debian: xwayland" "$out" ||
    { echo "FAIL: the message does not name the missing Xwayland:"; cat "$out"; exit 1; }
echo "Xwayland missing: status $status, $(cat "$out")"
