#!/usr/bin/env bash
# The Windows zip as a user gets it: made by cpack, unpacked into a scratch folder, the program
# started from there under wine with nothing else on its PATH; its window as the X server shows
# it, beside another wine program's; then closed the way Windows closes a program (WM_CLOSE):
# its window positions are then in the registry.
#   check-zip.sh BUILD_DIR ZIP_NAME WITH_WINE
set -euo pipefail
build=$1 name=$2 with_wine=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-zip: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP -B "$scratch/out" >/dev/null)
[ -f "$scratch/out/$name.zip" ] || fail "cpack made no $name.zip"
(cd "$scratch" && cmake -E tar xf "out/$name.zip")
export ZIP_DIR=$scratch/$name
for f in VT-ZARN-ON.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    imageformats/qjpeg.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    [ -f "$ZIP_DIR/$f" ] || fail "the zip has no $f"
done

# Inside the wine prefix, with the toolkit and runtime only where the zip put them.
"$with_wine" --display bash -c '
    set -euo pipefail
    unset WINEPATH
    cd "$ZIP_DIR"
    "$WINE" "$ZIP_DIR/VT-ZARN-ON.exe" &
    pid=$!
    fail() { echo "check-zip: $*" >&2; exit 1; }
    ours=
    for _ in $(seq 100); do
        ours=$(xdotool search --name "ZARN-ON-V2\$" 2>/dev/null | head -n 1) && [ -n "$ours" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
        sleep 0.1
    done
    [ -n "$ours" ] || fail "no main window on the display"
    # As the X server sees it: no taskbar entry; and with another wine program in the
    # foreground, the keeper puts ours above while the focus stays with the other.
    xprop -id "$ours" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR ||
        fail "the main window has a taskbar entry: $(xprop -id "$ours" _NET_WM_STATE)"
    "$WINE" notepad &
    other=$!
    theirs=
    for _ in $(seq 100); do
        theirs=$(xdotool search --name "Notepad\$" 2>/dev/null | head -n 1) &&
            [ -n "$theirs" ] && [ "$(xdotool getactivewindow)" = "$theirs" ] && break
        sleep 0.1
    done
    [ -n "$theirs" ] || fail "the other program showed no window"
    sleep 2.5
    xprop -id "$ours" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE ||
        fail "the main window is not above: $(xprop -id "$ours" _NET_WM_STATE)"
    [ "$(xdotool getactivewindow)" = "$theirs" ] || fail "the focus left the other program"
    kill "$other"
    wait "$other" 2>/dev/null || true
    kill -0 "$pid" 2>/dev/null || fail "the program ended while running"
    "$WINE" taskkill /im VT-ZARN-ON.exe >/dev/null 2>&1
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        echo "check-zip: the program did not close on WM_CLOSE" >&2
        exit 1
    fi
    wait "$pid" || { echo "check-zip: the program ended with status $?" >&2; exit 1; }
    values=$("$WINE" reg query "HKCU\\Software\\VT-ZARN-ON\\VT-ZARN-ON" 2>/dev/null | tr -d "\r")
    echo "$values"
    for key in MAIN-Left MAIN-Top; do
        grep -Eq "^ +$key +REG_SZ +-?[0-9]+$" <<<"$values" ||
            { echo "check-zip: no $key text in the registry" >&2; exit 1; }
    done
    # Once the wine server has ended, they are in user.reg in the prefix too.
    "$WINESERVER" -w
    grep -A4 -F "[Software\\\\VT-ZARN-ON\\\\VT-ZARN-ON]" "$WINEPREFIX/user.reg" |
        grep -Eq "^\"MAIN-Left\"=\"-?[0-9]+\"" ||
        { echo "check-zip: the values are not in $WINEPREFIX/user.reg" >&2; exit 1; }
'
