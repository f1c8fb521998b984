#!/usr/bin/env bash
# Runs scripts/bootstrap against a stand-in apt-get, dpkg-query and sudo in a scratch folder:
# which packages each set asks for, and how it waits while another apt holds the lock.
#   check-bootstrap.sh BOOTSTRAP
set -euo pipefail
bootstrap=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Nothing is installed; apt-get logs its commands and, while $scratch/locked counts down, or
# for good with the count "always", answers as apt does while another holds the lock.
mkdir "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/sh
echo not-installed
FAKE
cat >"$scratch/bin/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
cat >"$scratch/bin/apt-get" <<FAKE
#!/bin/bash
echo "\$*" >>"$scratch/apt.log"
left=\$(cat "$scratch/locked" 2>/dev/null || echo 0)
if [ "\$left" = broken ]; then
    echo "E: Unable to locate package no-such-package" >&2
    exit 100
fi
if [ "\$left" = always ] || [ "\$left" -gt 0 ]; then
    [ "\$left" = always ] || echo \$((left - 1)) >"$scratch/locked"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)" >&2
    exit 100
fi
FAKE
chmod +x "$scratch/bin"/*

# run SET LOCKED [WAIT]: the bootstrap's status; its output in $out, apt's commands in $log.
run() {
    rm -f "$scratch/apt.log"
    echo "$2" >"$scratch/locked"
    status=0
    out=$(PATH="$scratch/bin:$PATH" BOOTSTRAP_LOCK_WAIT=${3:-60} BOOTSTRAP_LOCK_POLL=1 \
        "$bootstrap" $1 2>&1) || status=$?
    log=$(cat "$scratch/apt.log" 2>/dev/null || true)
}
installs() { grep '^install' <<<"$log" | tr ' ' '\n'; }

# What building and running need, and only that; the test set brings the rest.
build_and_run="g++ cmake ninja-build qt6-base-dev libxtst-dev libwayland-dev xwayland xvfb
    openbox xdotool x11-utils fonts-liberation"
tests_only="sway kwin-wayland mutter xdg-desktop-portal xdg-desktop-portal-gnome
    gnome-session-bin dbus-daemon locales-all clang-format lintian desktop-file-utils appstream
    dpkg-dev xfwm4 marco mate-settings-daemon-common muffin cinnamon-settings-daemon metacity
    kwin-x11 kwin-style-breeze x11-xkb-utils x11-xserver-utils at-spi2-core"
run "" 0
[ "$status" -eq 0 ] || fail "bootstrap failed: $out"
for p in $build_and_run; do installs | grep -qx "$p" || fail "bootstrap does not install $p"; done
for p in $tests_only; do
    ! installs | grep -qx "$p" || fail "bootstrap for building and running installs $p"
done
run --test 0
[ "$status" -eq 0 ] || fail "bootstrap --test failed: $out"
for p in $build_and_run $tests_only; do
    installs | grep -qx "$p" || fail "bootstrap --test does not install $p"
done
run --package 0
for p in dpkg-dev file; do installs | grep -qx "$p" || fail "bootstrap --package lacks $p"; done
run --no-such-set 0
[ "$status" -eq 2 ] && [ -z "$log" ] || fail "an unknown set ran apt ($status): $log"

# The lock held for three tries: said once, then installed.
run "" 3
[ "$status" -eq 0 ] || fail "bootstrap did not wait for the lock: $out"
[ "$(grep -c 'waiting up to 60 s' <<<"$out")" -eq 1 ] || fail "the wait is not said once: $out"
[ "$(grep -c '^install' <<<"$log")" -eq 1 ] || fail "no install after the wait: $log"
! grep -q 'Could not get lock' <<<"$out" || fail "apt's lock error is shown though it waited"

# Held for good: it gives up after the wait, says so, and fails.
run "" always 2
[ "$status" -ne 0 ] || fail "bootstrap succeeded with apt's lock held"
grep -q "apt's lock was still held after" <<<"$out" || fail "the give-up is not said: $out"
[ "$(grep -c '^update' <<<"$log")" -le 4 ] || fail "it tried past its wait: $log"

# Any other failure fails at once, with apt's own words.
run "" broken
[ "$status" -ne 0 ] || fail "bootstrap succeeded when apt failed"
grep -q 'Unable to locate package' <<<"$out" || fail "apt's error is not shown: $out"
! grep -q waiting <<<"$out" || fail "it waited on an error that is not the lock: $out"
[ "$(wc -l <<<"$log")" -eq 1 ] || fail "it tried again after an error that is not the lock"
echo "bootstrap: OK"
