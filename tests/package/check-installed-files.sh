#!/usr/bin/env bash
# Checks an installed tree (a prefix such as /usr): the program, a desktop entry and AppStream
# metadata that validate and name each other, the version data, the theme icons, the manual page
# and the README's start-at-login step run against the tree.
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
# The manual page: found by its name, read without a warning, saying what the program does,
# where its settings live and how it ends.
man=$prefix/share/man/man1/VT-ZARN-ON.1.gz
[ -f "$man" ] || fail "no manual page at $man"
gzip -t "$man" || fail "$man is not gzip data"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page reads with warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" 2>/dev/null | col -b)
for section in NAME SYNOPSIS DESCRIPTION DESKTOPS FILES 'EXIT STATUS'; do
    grep -qx "$section" <<<"$page" || fail "the manual page has no $section section"
done
for text in 'VT-ZARN-ON(1)' 'Auto-Beat' '~/.config/VT-ZARN-ON/VT-ZARN-ON.conf' \
    "$product $version_text" "MAIN-Left" "Xwayland" "swayidle"; do
    grep -qF -- "$text" <<<"$page" || fail "the manual page does not say $text"
done

# The copyright in Debian's machine-readable form, naming the program's licence, and the
# changelog beside it.
doc=$prefix/share/doc/vt-zarn-on
copyright=$doc/copyright
[ -f "$copyright" ] || fail "no copyright file at $copyright"
expect "copyright Format" "$(sed -n '1s/^Format: //p' "$copyright")" \
    https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
expect "copyright of the program's files" \
    "$(awk '/^Files: \*$/ {f = 1} f && /^License: / {print $2; exit}' "$copyright")" freeware
[ -f "$doc/changelog.gz" ] || fail "no changelog at $doc/changelog.gz"
zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version >/dev/null ||
    fail "the changelog does not read as a Debian changelog"
# Start at login: the README's commands, the same in the manual page. In a fresh home they copy
# the menu entry installed here into the autostart folder (~/.config/autostart/ID.desktop),
# where it validates as it is; sway's line starts what the entry starts.
section=$(awk '/^## /{on = $0 == "## Start at login"} on' "$(dirname "$0")/../../README.md")
commands=$(awk '/^```/{f = !f; next} f' <<<"$section")
step=$(grep -v '^exec ' <<<"$commands" || true)
sway=$(grep '^exec ' <<<"$commands" || true)
[ -n "$step" ] && [ -n "$sway" ] || fail "the README gives no start-at-login step and sway line"
page_lines=$(sed 's/^[[:space:]]*//' <<<"$page")
while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$page_lines" || fail "the manual page does not give '$line'"
done <<<"$commands"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
(cd "$home" && env -i PATH=/usr/bin:/bin HOME="$home" bash -euc "${step//\/usr\//$prefix/}") ||
    fail "the README's start-at-login step failed on $prefix"
copy=$home/.config/autostart/$app_id.desktop
[ -f "$copy" ] || fail "the start-at-login step made no $copy"
cmp -s "$copy" "$desktop" || fail "the autostart entry is not the menu entry"
out=$(desktop-file-validate "$copy" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
expect "sway's line" "${sway//\/usr\//$installed/}" "exec $(entry Exec)"
echo "installed files in $prefix: OK"
