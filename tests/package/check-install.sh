#!/usr/bin/env bash
# Installs the build with `cmake --install` into a scratch prefix and checks what arrived.
#   check-install.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; exit 1; }
"$(dirname "$0")/check-installed-files.sh" "$scratch/prefix" "$build"
