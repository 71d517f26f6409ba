#!/usr/bin/env bash
# Runs a Windows program of the build tree ($1) under its Wine prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1; shift
. "$here/wine-env.sh"
orvex_wine_env "$build"
"$here/wine-prefix.sh" "$WINEPREFIX"
# A fixed address layout: see scripts/soak.sh.
exec setarch "$(uname -m)" -R wine "$@"
