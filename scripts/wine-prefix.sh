#!/usr/bin/env bash
# Creates the Wine prefix ($1) once; later calls return at once.
set -euo pipefail
prefix=$1
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.orvex-ready" ]; then
  rm -rf "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" wineserver -w || true
  [ -d "$prefix/drive_c/windows" ] || { echo "wineboot failed for $prefix" >&2; exit 1; }
  touch "$prefix/.orvex-ready"
fi
