#!/usr/bin/env bash
# Installs, builds and runs orvex.exe under Wine against the shipped demo
# controller filer1 for a one-minute sampling period; the report goes to
# demo-output/orvex.out, progress and errors to demo-output/orvex.err, and
# orvex-view makes demo-output/orvex.html of it with a screenshot orvex.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
# Only what the demo runs: the program, the simulator, the tree-ending
# taskkill that Wine lacks, and the viewer.
cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja -C build/windows orvex ctlsim test_taskkill
cmake -S . -B build/native -G Ninja -DORVEX_WINDOWS_BUILD_DIR="$root/build/windows" >/dev/null
ninja -C build/native orvex-view
. scripts/wine-env.sh
orvex_wine_env build/windows
scripts/wine-prefix.sh "$WINEPREFIX"
mkdir -p demo-output
export ORVEX_CTLSIM_ROOT="Z:${root//\//\\}\\demo\\controllers"
cd demo-output
set +e
wine "$root/build/windows/orvex.exe" -f filer1 -t 1 "$@" > orvex.out 2> orvex.err
rc=$?
set -e
echo "orvex.exe exited with $rc; report: $root/demo-output/orvex.out (progress: orvex.err)"
# The report as a page beside it (orvex.html, orvex.json, orvex-csv/), and
# how that page looks in a browser (orvex.png).
"$root/build/native/view/orvex-view" orvex.out
chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$root/demo-output/.chromium" --window-size=1280,4000 \
  --screenshot="$root/demo-output/orvex.png" "file://$root/demo-output/orvex.html" 2> /dev/null
rm -rf "$root/demo-output/.chromium"
echo "page: $root/demo-output/orvex.html (screenshot: orvex.png)"
exit $rc
