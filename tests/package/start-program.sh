#!/usr/bin/env bash
# Starts a program as a fresh user on the current display, waits for its main window, checks
# that the window is the desktop entry's and that every file the running program has mapped
# comes with the declared dependencies, then ends it.
#   start-program.sh PROGRAM DESKTOP_ENTRY PACKAGE_NAMES (the declared dependencies)
set -euo pipefail
program=$1 desktop=$2 package_names=$3
home=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -s "$home/program.log" ] && sed 's/^/program: /' "$home/program.log" >&2
    exit 1
}

# A user with nothing set up: no settings, no desktop session, no plugin or theme choices.
mkdir -m 700 "$home/runtime"
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$program" >"$home/program.log" 2>&1 &
pid=$!

window=
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
    window=$(xdotool search --all --onlyvisible --pid "$pid" --name '^ {13}ZARN-ON-V2$' \
        2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled '             ZARN-ON-V2' within 30 s"

# Desktops match windows to their entry by the window's class.
class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "[^"]*", "\([^"]*\)"$/\1/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$class" = "$wanted" ] || fail "the window's class is '$class', the desktop entry's '$wanted'"

# Every shared object and font the program has loaded belongs to a package that the declared
# dependencies bring, or to one every Debian system has, so a clean system can run it.
mapped=$(awk '$6 ~ /^\// {print $6}' "/proc/$pid/maps" | sort -u |
    grep -v -e "^$(dirname "$program")/" -e '^/tmp/' -e '^/dev/' -e '^/memfd:')
grep -q 'libQt6Widgets' <<<"$mapped" || fail "the program has no Qt widgets library mapped"
grep -q 'platforms/libqxcb' <<<"$mapped" || fail "the program has no X11 platform plugin mapped"
closure=$( (apt-cache depends --recurse --no-suggests --no-recommends --no-conflicts \
    --no-breaks --no-replaces --no-enhances $package_names 2>/dev/null | grep -v '^ ' || true
    dpkg-query -W -f='${Essential} ${Package}\n' | sed -n 's/^yes //p') | sed 's/:.*//' | sort -u)
# Owners as "package[, package...]: path". Paths under /usr/lib may be packaged under /lib, the
# other side of the merged /usr; what no package owns was made on this machine (caches).
owners=$(dpkg-query -S $mapped 2>/dev/null || true)
unowned=$(comm -23 <(echo "$mapped") <(sed 's/.*: //' <<<"$owners" | sort -u) |
    sed -n 's:^/usr/:/:p')
[ -z "$unowned" ] || owners+=$'\n'$(dpkg-query -S $unowned 2>/dev/null || true)
unprovided=$(while IFS= read -r line; do
    [ -n "$line" ] || continue
    for package in $(sed 's/: .*//; s/,/ /g; s/:[a-z0-9]*//g' <<<"$line"); do
        grep -qx "$package" <<<"$closure" || echo "  $package (${line#*: })"
    done
done <<<"$owners")
[ -z "$unprovided" ] || fail "loaded from packages the dependencies do not bring:
$unprovided"

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
echo "program started from $program, window $window, class $class: OK"
