#!/usr/bin/env bash
# Checks an installed tree (a prefix such as /usr): the program, a desktop entry and AppStream
# metadata that validate and name each other, the version data, and the theme icons.
#   check-installed-files.sh PREFIX BUILD_DIR [INSTALLED_PREFIX]
# INSTALLED_PREFIX is where the tree is to live (a package unpacked elsewhere); PREFIX if not given.
set -euo pipefail
prefix=$1 installed=${3:-$1}
source "$2/packaging-facts.sh"
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"; }
entry() { sed -n "s/^$1=//p" "$desktop"; }
element() { sed -n "s:.*<$1>\(.*\)</$1>.*:\1:p" "$metainfo"; }

[ -x "$prefix/bin/VT-ZARN-ON" ] || fail "no program at $prefix/bin/VT-ZARN-ON"
[ -f "$desktop" ] || fail "no desktop entry at $desktop"
[ -f "$metainfo" ] || fail "no metainfo at $metainfo"

# Validators: any error or warning fails.
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"

# The desktop entry starts the installed program and shows the installed icon.
expect "desktop Exec" "$(entry Exec)" "$installed/bin/VT-ZARN-ON"
expect "desktop TryExec" "$(entry TryExec)" "$installed/bin/VT-ZARN-ON"
# KWin allows its fake input and window list only to programs whose entry asks for them (a
# KDE list: commas).
expect "desktop X-KDE-Wayland-Interfaces" "$(entry X-KDE-Wayland-Interfaces)" \
    org_kde_kwin_fake_input,org_kde_plasma_window_management
expect "desktop Icon" "$(entry Icon)" "$app_id"
expect "desktop StartupWMClass" "$(entry StartupWMClass)" VT-ZARN-ON
[ -n "$(entry Comment)" ] || fail "the desktop entry has no Comment"
expect "desktop Name" "$(entry Name)" "$product"
expect "desktop X-Vantrel-ProductName" "$(entry X-Vantrel-ProductName)" "$product"
expect "desktop X-Vantrel-Version" "$(entry X-Vantrel-Version)" "$version_text"

# The metadata belongs to that desktop entry and that program.
expect "metainfo id" "$(element id)" "$app_id"
expect "metainfo name" "$(element name)" "$product"
expect "metainfo binary" "$(element binary)" VT-ZARN-ON
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
expect "metainfo launchable" "$launchable" "$app_id.desktop"
release=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$metainfo" | head -n 1)
expect "metainfo latest release" "$release" "$version_text"

# One icon for every size a desktop asks the theme for, each of its own size.
for size in $icon_sizes; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
    [ -f "$icon" ] || fail "no icon at $icon"
    file -b "$icon" | grep -q "^PNG image data, $size x $size," ||
        fail "$icon is $(file -b "$icon")"
done
echo "installed files in $prefix: OK"
