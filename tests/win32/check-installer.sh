#!/usr/bin/env bash
# The installer as a user and a packager use it, in a fresh wine prefix: silent installs into the
# user's own programs folder with the shortcut, the Apps & features entry and, when asked, the
# start at sign-in, kept by a later install; the setup's and the uninstaller's icons; the
# installed program run, its About window open, and closed by the second install over the
# first, which leaves one entry; the silent uninstall, which removes all of it but the window
# positions; an install elsewhere (/D=) replaced where it is; the uninstall by hand, whose
# question removes them as well; the pages of an install by hand, the folder chosen there and
# not asked again over it; a newer version, made from the same script, installed over this one
# and kept from this one, silent or not.
#   check-installer.sh BUILD_DIR SETUP_NAME WITH_WINE WIN32_TOOL MAKENSIS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 with_wine=$3 makensis=$5
export SETUP=$build/$2 WIN32_TOOL=$4
export CHECK_PE=$here/check-pe.py ICON=$here/../../resources/vt-zarn-on.ico
export REG_QUERY=$here/reg-query.sh
fail() { echo "check-installer: $*" >&2; exit 1; }
cmake --build "$build" --target installer >/dev/null
[ -f "$SETUP" ] || fail "no $SETUP"

# The newer version: this one's script with a version well above it.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export NEWER_SETUP=$scratch/newer-setup.exe
sed -e 's/^!define VERSION ".*"$/!define VERSION "9.99"/' \
    -e 's/^!define VERSION_NUMBER .*$/!define VERSION_NUMBER 157483008/' \
    -e "s|^OutFile .*\$|OutFile \"$NEWER_SETUP\"|" "$build/installer/installer.nsi" >"$scratch/newer.nsi"
[ "$(grep -cxE '!define VERSION "9\.99"|!define VERSION_NUMBER 157483008|OutFile ".*/newer-setup\.exe"' \
    "$scratch/newer.nsi")" = 3 ] || fail "the script has no version or output to change"
"$makensis" -V1 -NOCD "$scratch/newer.nsi" >/dev/null

"$with_wine" --display bash -c '
    set -euo pipefail
    unset WINEPATH
    fail() { echo "check-installer: $*" >&2; exit 1; }
    unix() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d "\r"; }
    folder() { unix "$("$WINE" cmd /c echo "%$1%" 2>/dev/null | tr -d "\r")"; }
    query() { "$REG_QUERY" "$@" || true; }
    absent() { # KEY: true once reg says there is no such key
        local status=0
        "$REG_QUERY" "$1" >/dev/null || status=$?
        [ "$status" = 1 ]
    }
    value() { # KEY NAME: the data of a text value, or nothing
        query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
    }
    uninstall="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
    entry="$uninstall\\VT-ZARN-ON"
    run="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
    settings="HKCU\\Software\\VT-ZARN-ON\\VT-ZARN-ON"
    programs=$(folder LOCALAPPDATA)/Programs/VT-ZARN-ON
    shortcut="$(folder APPDATA)/Microsoft/Windows/Start Menu/Programs/VT-ZARN-ON.lnk"
    [ -n "$programs" ] && [ ! -e "$programs" ] || fail "no fresh programs folder: $programs"
    # The uninstaller runs from a copy of itself and returns at once: its end is the end of
    # the prefix'"'"'s programs.
    settle() { timeout 60 "$WINESERVER" -w || fail "the wine server did not end"; }

    "$WINE" "$SETUP" /S || fail "the silent install failed with status $?"
    settle
    /usr/bin/python3 "$CHECK_PE" --icons "$ICON" "$SETUP" "$programs/Uninstall.exe"
    for f in VT-ZARN-ON.exe Uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
        platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll \
        libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll README.txt licenses/NOTICE.txt \
        licenses/LGPL-3.txt licenses/GPL-3.txt licenses/GCC-runtime.txt licenses/MinGW-w64.txt \
        licenses/Qt.txt; do
        [ -f "$programs/$f" ] || fail "nothing installed as $programs/$f"
    done
    dir=$("$WINE" winepath -w "$programs" 2>/dev/null | tr -d "\r")
    # The shortcut names the program, and its folder to start in, in UTF-16.
    [ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut"
    link=$(strings -el "$shortcut")
    grep -qx "VT-ZARN-ON.exe" <<<"$link" || fail "the shortcut does not name the program: $link"
    # Its folder, and no folder below it but for the program itself.
    grep -qF "$dir" <<<"$link" && ! grep -F "$dir\\" <<<"$link" | grep -qv "VT-ZARN-ON.exe$" ||
        fail "the shortcut does not start the program in its folder: $link"
    while IFS="|" read -r name expected; do
        [ "$(value "$entry" "$name")" = "$expected" ] ||
            fail "the entry'"'"'s $name is \"$(value "$entry" "$name")\", not \"$expected\""
    done <<EOF_ENTRY
DisplayName|VT-ZARN-ON
DisplayVersion|2.00
DisplayIcon|$dir\\VT-ZARN-ON.exe,0
UninstallString|"$dir\\Uninstall.exe"
InstallLocation|$dir
EOF_ENTRY
    size=$(value "$entry" EstimatedSize)
    [ $((size)) -ge 20000 ] || fail "the entry estimates $((size)) KB"
    [ -z "$(value "$run" VT-ZARN-ON)" ] || fail "a start at sign-in nobody asked for"

    # The installed program, started as the shortcut starts it, is running when the second
    # install comes: that closes it, which saves its position, and replaces it in place.
    "$WINE" "$programs/VT-ZARN-ON.exe" &
    pid=$!
    for _ in $(seq 100); do
        xdotool search --name "ZARN-ON-V2\$" >/dev/null 2>&1 && break
        kill -0 "$pid" 2>/dev/null || fail "the installed program ended at start"
        sleep 0.1
    done
    main=$(xdotool search --name "ZARN-ON-V2\$" 2>/dev/null | head -1)
    [ -n "$main" ] || fail "no window of the installed program"
    # With its About window open, which is modal: the main window takes no close until the
    # About window has gone. The About button is at 108, 64 in the client area (145 x 91), which
    # lies in the window wine draws its frame around: borders alike, the caption above.
    # Measured at each try: the window can still be taking its size when first found.
    for _ in $(seq 50); do
        eval "$(xdotool getwindowgeometry --shell "$main")"
        border=$(((WIDTH - 145) / 2))
        caption=$((HEIGHT - 91 - border))
        xdotool mousemove --window "$main" $((border + 108)) $((caption + 64)) click 1 2>/dev/null ||
            true
        sleep 0.3
        xdotool search --name "^VANTREL - ZARN-ON-V2\$" >/dev/null 2>&1 && break
    done
    xdotool search --name "^VANTREL - ZARN-ON-V2\$" >/dev/null 2>&1 || fail "no About window"
    "$WINE" "$SETUP" /S /RUNATSIGNIN || fail "the second install failed with status $?"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the second install left the program running"
    wait "$pid" || fail "the program ended with status $?"
    settle
    for key in MAIN-Left MAIN-Top; do
        value "$settings" $key | grep -Eq "^-?[0-9]+$" || fail "no $key stored: $(query "$settings")"
    done
    [ "$(query "$uninstall" | grep -ic "\\\\VT-ZARN-ON$")" = 1 ] ||
        fail "not one entry: $(query "$uninstall")"
    [ "$(value "$run" VT-ZARN-ON)" = "\"$dir\\VT-ZARN-ON.exe\"" ] ||
        fail "the start at sign-in is \"$(value "$run" VT-ZARN-ON)\""
    [ -f "$programs/VT-ZARN-ON.exe" ] || fail "the second install left no program"
    # Silent again without the option: the start at sign-in stays as it was chosen.
    "$WINE" "$SETUP" /S || fail "the third install failed with status $?"
    [ "$(value "$run" VT-ZARN-ON)" = "\"$dir\\VT-ZARN-ON.exe\"" ] ||
        fail "the third install changed the start at sign-in to \"$(value "$run" VT-ZARN-ON)\""

    "$WINE" "$programs/Uninstall.exe" /S || fail "the silent uninstall failed with status $?"
    settle
    [ ! -e "$programs" ] || fail "left behind: $(find "$programs")"
    [ ! -e "$shortcut" ] || fail "the shortcut is left"
    absent "$entry" || fail "the entry is left: $(query "$entry")"
    [ -z "$(value "$run" VT-ZARN-ON)" ] || fail "the start at sign-in is left"
    value "$settings" MAIN-Left | grep -Eq "^-?[0-9]+$" ||
        fail "the silent uninstall took the window positions"

    # An install made elsewhere with /D= is replaced where it is by the next one, which names
    # no folder.
    elsewhere="C:\\users\\Public\\VT-ZARN-ON-elsewhere"
    "$WINE" "$SETUP" /S "/D=$elsewhere" || fail "the install into a folder of its own failed"
    settle
    there=$(unix "$elsewhere")
    [ -f "$there/VT-ZARN-ON.exe" ] && [ ! -e "$programs" ] || fail "/D= did not install into $there"
    "$WINE" "$SETUP" /S || fail "the install over the one elsewhere failed with status $?"
    settle
    [ ! -e "$programs" ] || fail "the install over the one in $there went to $programs"
    [ "$(value "$entry" InstallLocation)" = "$elsewhere" ] ||
        fail "the entry moved to \"$(value "$entry" InstallLocation)\""
    "$WINE" "$there/Uninstall.exe" /S || fail "the uninstall from $there failed with status $?"
    settle
    [ ! -e "$there" ] || fail "left behind in $there: $(find "$there")"

    # Uninstalled by hand, it asks about the positions: Yes removes them too.
    "$WINE" "$SETUP" /S || fail "the install after the uninstall failed with status $?"
    settle
    # It runs from a copy of itself, and its page and its question have the same title.
    "$WINE" "$programs/Uninstall.exe" &
    titled() { xdotool search --name "^VT-ZARN-ON 2\\.00 Uninstall ?\$" 2>/dev/null || true; }
    until_windows() { # COUNT: wait for that many of the uninstaller'"'"'s windows
        for _ in $(seq 300); do [ "$(titled | wc -l)" = "$1" ] && return; sleep 0.1; done
        fail "the uninstaller shows $(titled | wc -l) windows, not $1"
    }
    press() { # WINDOW KEY: the key, once the window has the focus, as a user presses it
        for _ in $(seq 50); do
            [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && break
            xdotool windowactivate "$1" 2>/dev/null || true
            sleep 0.2
        done
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] ||
            fail "$(xdotool getwindowname "$1" 2>&1) never had the focus"
        xdotool key "$2"
    }
    until_windows 1
    page=$(titled)
    press "$page" Return # the confirmation page'"'"'s Uninstall
    until_windows 2
    press "$(titled | grep -vx "$page")" y # Yes to the question
    until_windows 1
    for _ in $(seq 100); do
        absent "HKCU\\Software\\VT-ZARN-ON" && break
        sleep 0.1
    done
    absent "HKCU\\Software\\VT-ZARN-ON" ||
        fail "Yes left the window positions"
    press "$page" Return # the last page'"'"'s Close
    settle
    [ ! -e "$programs" ] || fail "left behind by hand: $(find "$programs")"

    # Installed by hand, page by page, each awaited by what it says. Its title ends in a space
    # on some pages.
    setup_window() { xdotool search --name "^VT-ZARN-ON 2\\.00 Setup ?\$" 2>/dev/null | head -1; }
    shown() { # the texts the setup shows
        local window
        window=$(setup_window)
        [ -z "$window" ] ||
            "$WINE" "$WIN32_TOOL" texts "$(xdotool getwindowname "$window")" 2>/dev/null | tr -d "\r"
    }
    await() { # LINE
        for _ in $(seq 150); do shown | grep -qxF "$1" && return; sleep 0.2; done
        fail "the setup never showed \"$1\"; it shows: $(shown)"
    }
    on_page() { # LINE KEY: that key on the page that shows that line
        await "$1"
        press "$(setup_window)" "$2"
    }
    welcome="Welcome to VT-ZARN-ON 2.00 Setup"
    notice="VT-ZARN-ON is freeware. It comes with these libraries, under their own licences."
    finish="Completing VT-ZARN-ON 2.00 Setup"
    chosen="C:\\users\\Public\\VT-ZARN-ON-chosen"
    "$WINE" "$SETUP" &
    setup=$!
    on_page "$welcome" Return
    on_page "$notice" Return
    # The folder offered is the user'"'"'s programs folder; another typed in its place.
    await "Choose Install Location"
    await "$dir"
    press "$(setup_window)" ctrl+a
    xdotool type "$chosen"
    on_page "$chosen" Return
    on_page "Choose Components" Return
    on_page "$finish" alt+r # the program not run from the last page
    xdotool key Return
    wait "$setup" || fail "the install by hand ended with status $?"
    settle
    there=$(unix "$chosen")
    [ -f "$there/VT-ZARN-ON.exe" ] && [ ! -e "$programs" ] || fail "not installed into $there"
    [ "$(value "$entry" InstallLocation)" = "$chosen" ] ||
        fail "the entry is at \"$(value "$entry" InstallLocation)\", not $chosen"
    # Over it, the folder is not asked again: the notice is followed by the choice.
    "$WINE" "$SETUP" &
    setup=$!
    on_page "$welcome" Return
    on_page "$notice" Return
    on_page "Choose Components" Return
    on_page "$finish" alt+r
    xdotool key Return
    wait "$setup" || fail "the install by hand over it ended with status $?"
    settle
    [ -f "$there/VT-ZARN-ON.exe" ] && [ ! -e "$programs" ] || fail "the install over it moved"

    # The newer version installs over this one; this one, silent or not, leaves it as it was.
    "$WINE" "$NEWER_SETUP" /S || fail "the newer version did not install over this one: $?"
    settle
    [ "$(value "$entry" DisplayVersion)" = 9.99 ] || fail "the newer version is not installed"
    # Marked, so that a file written again shows.
    echo "the newer one" >>"$there/README.txt"
    uninstaller=$(sha1sum <"$there/Uninstall.exe")
    kept() {
        [ "$(value "$entry" DisplayVersion)" = 9.99 ] &&
            [ "$(tail -n 1 "$there/README.txt")" = "the newer one" ] &&
            [ "$(sha1sum <"$there/Uninstall.exe")" = "$uninstaller" ]
    }
    kept || fail "the newer version'"'"'s files or entry are not as it left them"
    status=0
    "$WINE" "$SETUP" /S || status=$?
    [ "$status" = 2 ] || fail "the silent install over the newer version ended with status $status"
    settle
    kept || fail "the silent install over the newer version changed it"
    "$WINE" "$SETUP" &
    setup=$!
    on_page "VT-ZARN-ON 9.99 is installed, which is newer than this 2.00. To install 2.00, uninstall 9.99 first." Return
    status=0
    wait "$setup" || status=$?
    [ "$status" = 2 ] || fail "the install by hand over the newer version ended with status $status"
    settle
    kept || fail "the install by hand over the newer version changed it"
    "$WINE" "$there/Uninstall.exe" /S || fail "the newer version'"'"'s uninstall failed with status $?"
    settle
    [ ! -e "$there" ] || fail "left behind in $there: $(find "$there")"
    echo "check-installer: installed, run, installed over, elsewhere, uninstalled silently and by" \
        "hand, installed page by page into a folder chosen, kept from going back"
'
