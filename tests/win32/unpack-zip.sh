#!/usr/bin/env bash
# The Windows zip as a user gets it: made by cpack in the build folder and unpacked into
# DEST/ZIP_NAME.
#   unpack-zip.sh BUILD_DIR ZIP_NAME DEST
set -euo pipefail
build=$1 name=$2 dest=$3
(cd "$build" && cpack -G ZIP -B "$dest/out" >/dev/null)
[ -f "$dest/out/$name.zip" ] || { echo "unpack-zip: cpack made no $name.zip" >&2; exit 1; }
(cd "$dest" && cmake -E tar xf "out/$name.zip")
