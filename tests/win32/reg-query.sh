#!/usr/bin/env bash
# What reg answers to a query in the wine prefix of a with-wine command, with its exit status
# (0 found, 1 not found). Now and then wine fails to start reg at all and says so in place of an
# answer, which would read as a value missing: reg is then asked again, and after ten tries the
# query fails with 2.
#   reg-query.sh KEY [/v NAME]   (WINE set, as in a with-wine command)
set -uo pipefail
out=
for _ in $(seq 10); do
    out=$("$WINE" reg query "$@" 2>/dev/null | tr -d '\r')
    status=$?
    # reg's own answers: the key and its values, or a line of its own.
    if grep -qE '^(HKEY_|reg: )' <<<"$out"; then
        printf '%s\n' "$out"
        exit "$status"
    fi
    sleep 0.5
done
echo "reg-query: reg did not run for $*: $out" >&2
exit 2
