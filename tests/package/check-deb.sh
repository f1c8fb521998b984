#!/usr/bin/env bash
# Builds the Debian package with cpack into a scratch folder, checks its control data and its
# files, unpacks it there and starts its program on a display of its own. Installs nothing.
#   check-deb.sh BUILD_DIR VERSION WITH_DISPLAY
set -euo pipefail
build=$1 version=$2 with_display=$3
source "$build/packaging-facts.sh"
here=$(dirname "$(realpath "$0")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1 is '$2', expected '$3'"; }

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# Control data.
expect Package "$(dpkg-deb -f "$deb" Package)" vt-zarn-on
expect Version "$(dpkg-deb -f "$deb" Version)" "$version"
expect Architecture "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
# Package names only: no versions, one a line, alternatives on lines of their own.
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/:any//; s/ //g' | sed '/^$/d'; }
depends=$(dpkg-deb -f "$deb" Depends | names)
for needed in libqt6widgets6 fonts-liberation libc6; do
    grep -qx "$needed" <<<"$depends" || fail "Depends lacks $needed: $(dpkg-deb -f "$deb" Depends)"
done
recommends=$(dpkg-deb -f "$deb" Recommends | names)

# Files: exactly these, owned by root, directories and data 755/644, the program 755.
expected_files="./usr/bin/VT-ZARN-ON
./usr/share/applications/$app_id.desktop
./usr/share/metainfo/$app_id.metainfo.xml
./usr/share/man/man1/VT-ZARN-ON.1.gz
./usr/share/doc/vt-zarn-on/copyright
./usr/share/doc/vt-zarn-on/changelog.gz"
for size in $icon_sizes; do
    expected_files+=$'\n'"./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 ~ /^-/ {print $6}' <<<"$listing" | sort)
[ "$files" = "$(sort <<<"$expected_files")" ] ||
    fail "files in the package differ from those expected:
$(diff <(sort <<<"$expected_files") - <<<"$files")"
while read -r mode owner _ _ _ path _; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    case "$path" in
    */) want=drwxr-xr-x ;;
    ./usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
    esac
    [ "$mode" = "$want" ] || fail "$path has mode $mode, expected $want"
done <<<"$listing"

# Debian's own checks: no error and no warning. Lintian's note that it runs as root is no finding.
out=$(cd "$scratch" && lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian: $out"
findings=$(grep -E '^[EW]: ' <<<"$out" || true)
[ -z "$findings" ] || fail "lintian: $findings"

# The changelog is of this version.
expect "changelog version" "$(dpkg-deb --fsys-tarfile "$deb" |
    tar -xO ./usr/share/doc/vt-zarn-on/changelog.gz | zcat | dpkg-parsechangelog -l - -S Version)" \
    "$version"

# Unpacked, the files are as installed ones should be, and the program starts.
dpkg-deb -x "$deb" "$scratch/root"
"$here/check-installed-files.sh" "$scratch/root/usr" "$build" /usr
"$with_display" "$here/start-program.sh" "$scratch/root/usr/bin/VT-ZARN-ON" \
    "$scratch/root/usr/share/applications/$app_id.desktop" "$depends $recommends"
echo "package $(basename "$deb"): OK"
