#!/usr/bin/env bash
# The Windows zip as a user gets it: made by cpack, unpacked into a scratch folder, its files
# read with a PE reader, the program started from there under wine with nothing else on its
# PATH; its window as the X server shows it, beside another wine program's, the style it loaded
# and the execution state it asked for as wine's trace shows them; then closed the way Windows
# closes a program (WM_CLOSE): its window positions are then in the registry.
#   check-zip.sh BUILD_DIR ZIP_NAME WITH_WINE WIN32_TOOL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 name=$2 with_wine=$3
export WIN32_TOOL=$4 REG_QUERY=$here/reg-query.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-zip: $*" >&2; exit 1; }

"$here/unpack-zip.sh" "$build" "$name" "$scratch"
export ZIP_DIR=$scratch/$name
for f in VT-ZARN-ON.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
    styles/qwindowsvistastyle.dll imageformats/qjpeg.dll libstdc++-6.dll libgcc_s_seh-1.dll \
    libwinpthread-1.dll README.txt; do
    [ -f "$ZIP_DIR/$f" ] || fail "the zip has no $f"
done
# The licence texts, each the one it is named for, the notice that says which is whose, and the
# readme.
while IFS='|' read -r file text; do
    grep -qF "$text" "$ZIP_DIR/$file" 2>/dev/null || fail "$file is missing or holds no \"$text\""
done <<'EOF_TEXTS'
licenses/LGPL-3.txt|GNU LESSER GENERAL PUBLIC LICENSE
licenses/LGPL-3.txt|Version 3, 29 June 2007
licenses/GPL-3.txt|GNU GENERAL PUBLIC LICENSE
licenses/GPL-3.txt|Version 3, 29 June 2007
licenses/Qt.txt|The Qt Company Ltd.
licenses/GCC-runtime.txt|GCC RUNTIME LIBRARY EXCEPTION
licenses/GCC-runtime.txt|Version 3.1, 31 March 2009
licenses/MinGW-w64.txt|Files: mingw-w64-libraries/winpthreads/*
licenses/MinGW-w64.txt|Permission is hereby granted, free of charge
licenses/NOTICE.txt|libwinpthread-1.dll
licenses/NOTICE.txt|Portions of this software are copyright (C) 2022 The FreeType
licenses/NOTICE.txt|This software is based in part on the work of the Independent JPEG
README.txt|HKEY_CURRENT_USER\Software\VT-ZARN-ON
EOF_TEXTS
/usr/bin/python3 "$here/check-pe.py" "$ZIP_DIR" "$here/../../resources/vt-zarn-on.ico"

# Inside the wine prefix, with the toolkit and runtime only where the zip put them.
"$with_wine" --display bash -c '
    set -euo pipefail
    unset WINEPATH
    cd "$ZIP_DIR"
    fail() { echo "check-zip: $*" >&2; exit 1; }
    # Starts the program; its process in $pid, its main window in $ours.
    # wine traces the libraries each start loads and the execution states it asks for.
    start() {
        WINEDEBUG=+loaddll,warn+ntdll "$WINE" "$ZIP_DIR/VT-ZARN-ON.exe" 2>"$WINEPREFIX/trace" &
        pid=$!
        ours=
        for _ in $(seq 100); do
            ours=$(xdotool search --name "ZARN-ON-V2\$" 2>/dev/null | head -n 1) &&
                [ -n "$ours" ] && break
            kill -0 "$pid" 2>/dev/null || fail "the program ended at start"
            sleep 0.1
        done
        [ -n "$ours" ] || fail "no main window on the display"
    }
    start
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

    # The other program puts its window into the band too, twice: each time the keeper takes
    # it out again and ours stays above it, the focus where it was.
    above() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
    stacked_over() { # $1 over $2 in _NET_CLIENT_LIST_STACKING, which lists bottom first
        local at=0 a=0 b=0 w
        for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed "s/.*# //; s/,//g"); do
            at=$((at + 1))
            [ $((w)) = "$1" ] && a=$at
            [ $((w)) = "$2" ] && b=$at
        done
        [ "$a" -gt 0 ] && [ "$b" -gt 0 ] && [ "$a" -gt "$b" ]
    }
    focus=$(xdotool getwindowfocus)
    ! above "$theirs" || fail "the other window is in the band from the start"
    for round in 1 2; do
        # Every state the X server shows it in, as it changes.
        xprop -spy -id "$theirs" _NET_WM_STATE >"$WINEPREFIX/states" &
        spy=$!
        "$WINE" "$WIN32_TOOL" topmost "$(xdotool getwindowname "$theirs")" ||
            fail "the other window could not be put into the band"
        for _ in $(seq 30); do
            grep -q _NET_WM_STATE_ABOVE "$WINEPREFIX/states" && ! above "$theirs" && break
            sleep 0.1
        done
        kill "$spy"
        wait "$spy" 2>/dev/null || true
        grep -q _NET_WM_STATE_ABOVE "$WINEPREFIX/states" ||
            fail "round $round: the other window never showed in the band"
        ! above "$theirs" || fail "round $round: the other window was left in the band"
        above "$ours" || fail "round $round: the main window left the band"
        stacked_over "$ours" "$theirs" ||
            fail "round $round: the main window is under the other: $(xprop -root _NET_CLIENT_LIST_STACKING)"
        [ "$(xdotool getactivewindow)" = "$theirs" ] || fail "round $round: the active window changed"
        [ "$(xdotool getwindowfocus)" = "$focus" ] || fail "round $round: the input focus moved"
    done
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
    # The native style, from the zip; the display and the system kept awake from the start
    # (ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED) and given back at the end.
    grep -Eq "Loaded L\".*styles.+qwindowsvistastyle\.dll\" at [0-9A-F]+: native" \
        "$WINEPREFIX/trace" || fail "the program did not load the style plugin of the zip"
    states=$(grep -o "NtSetThreadExecutionState (0x[0-9a-f]*" "$WINEPREFIX/trace" | sed "s/.*(//")
    [ "$(echo $states)" = "0x80000003 0x80000000" ] ||
        fail "the execution states asked for: $(echo $states), not 0x80000003 0x80000000"
    values=$("$REG_QUERY" "HKCU\\Software\\VT-ZARN-ON\\VT-ZARN-ON" || true)
    echo "$values"
    for key in MAIN-Left MAIN-Top; do
        grep -Eq "^ +$key +REG_SZ +-?[0-9]+$" <<<"$values" ||
            { echo "check-zip: no $key text in the registry" >&2; exit 1; }
    done
    # Once the wine server has ended, they are in user.reg in the prefix too.
    timeout 60 "$WINESERVER" -w || fail "the wine server did not end"
    grep -A4 -F "[Software\\\\VT-ZARN-ON\\\\VT-ZARN-ON]" "$WINEPREFIX/user.reg" |
        grep -Eq "^\"MAIN-Left\"=\"-?[0-9]+\"" ||
        { echo "check-zip: the values are not in $WINEPREFIX/user.reg" >&2; exit 1; }

    # Again with a key that refuses writes: the close saves, the registry refuses, and that is
    # reported like any failure: a message, then the end with status 1. The values stay.
    "$WINE" "$WIN32_TOOL" refuse-writes "Software\\VT-ZARN-ON\\VT-ZARN-ON" ||
        fail "the key could not be made to refuse writes"
    start
    # Moved first, so that a save that went through would change them. Asked again until the
    # window is elsewhere: wine may still place a new window where it wants it just after it maps.
    where() { xdotool getwindowgeometry --shell "$ours" | grep -E "^[XY]=" | tr "\n" " "; }
    started=$(where)
    for _ in $(seq 50); do
        xdotool windowmove "$ours" 300 200
        sleep 0.2
        [ "$(where)" != "$started" ] && break
    done
    [ "$(where)" != "$started" ] || fail "the main window did not move from $started"
    "$WINE" taskkill /im VT-ZARN-ON.exe >/dev/null 2>&1
    box=
    for _ in $(seq 100); do
        box=$(xdotool search --name "^VT-ZARN-ON\$" 2>/dev/null | head -n 1) && [ -n "$box" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program ended without a message"
        sleep 0.1
    done
    [ -n "$box" ] || fail "no message on the display"
    # Its OK button, as a user presses it, once the box has the focus (the manager may take a
    # moment, or a second request, to give it).
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] && break
        xdotool windowactivate "$box" 2>/dev/null || true
        sleep 0.2
    done
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ] || fail "the message never had the focus"
    xdotool key Return
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end after the message"
    status=0
    wait "$pid" || status=$?
    [ "$status" = 1 ] || fail "after the message the program ended with status $status"
    [ "$("$REG_QUERY" "HKCU\\Software\\VT-ZARN-ON\\VT-ZARN-ON" || true)" = "$values" ] ||
        fail "the values changed in a key that refuses writes"
'
