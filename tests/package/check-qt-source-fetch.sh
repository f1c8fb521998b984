#!/usr/bin/env bash
# The Windows build's fetch of Debian's qt6-base source, against stand-ins for apt in a scratch
# folder: every apt call reads a sources list and keeps its lists and cache of its own there,
# none asks for root, and the private state is gone afterwards.
#   check-qt-source-fetch.sh BUILD_QT_MINGW
set -euo pipefail
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$scratch/bin" "$scratch/into"
cat >"$scratch/bin/dpkg-query" <<'FAKE'
#!/bin/sh
echo 6.4.2+dfsg-10
FAKE
cat >"$scratch/bin/sudo" <<FAKE
#!/bin/sh
echo "sudo \$*" >>"$scratch/calls"
exit 1
FAKE
# Each call is logged with the options it was given; update keeps the sources list it was
# shown, source unpacks a folder where it is run.
cat >"$scratch/bin/apt-get" <<FAKE
#!/bin/bash
echo "apt-get \$*" >>"$scratch/calls"
for a in "\$@"; do
    case \$a in Dir::Etc::SourceList=*) list=\${a#*=} ;; esac
    case \$a in update) cp "\$list" "$scratch/shown.list" ;; source) mkdir qt6-base-6.4.2+dfsg ;; esac
done
FAKE
cat >"$scratch/bin/apt-cache" <<FAKE
#!/bin/sh
echo "apt-cache \$*" >>"$scratch/calls"
echo "Package: qt6-base"
cat "$scratch/versions" 2>/dev/null
FAKE
chmod +x "$scratch/bin"/*

echo "Version: 6.4.2+dfsg-10" >"$scratch/versions"
PATH="$scratch/bin:$PATH" "$script" --fetch-source "$scratch/into" 2>"$scratch/err" ||
    fail "the fetch failed: $(cat "$scratch/err")"
[ -d "$scratch/into/qt6-base-6.4.2+dfsg" ] || fail "no source unpacked in the folder"
[ ! -e "$scratch/into/apt" ] || fail "the private apt state is left behind"
! grep -q '^sudo' "$scratch/calls" || fail "the fetch asked for root: $(grep '^sudo' "$scratch/calls")"
grep -q '^deb-src ' "$scratch/shown.list" || fail "apt was shown no deb-src entries"
[ "$(grep -c '^apt' "$scratch/calls")" -eq 3 ] || fail "not update, showsrc, source: $(cat "$scratch/calls")"
private=$scratch/into/apt
while read -r call; do
    for option in "Dir::Etc::SourceList=$private/sources.list" "Dir::Etc::SourceParts=$private/parts" \
        "Dir::State::Lists=$private/lists" "Dir::Cache=$private/cache"; do
        grep -qF -- "-o $option" <<<"$call" || fail "without $option: $call"
    done
done <"$scratch/calls"

# A source apt does not know is said, and fails.
: >"$scratch/versions" >"$scratch/calls"
rm -rf "$scratch/into"/*
! PATH="$scratch/bin:$PATH" "$script" --fetch-source "$scratch/into" 2>"$scratch/err" ||
    fail "the fetch succeeded without the source"
grep -q "no qt6-base 6.4.2+dfsg-10 source" "$scratch/err" || fail "not said: $(cat "$scratch/err")"
echo "qt source fetch: OK"
