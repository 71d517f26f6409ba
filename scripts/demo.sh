#!/usr/bin/env bash
# Installs, builds and runs orvex.exe under Wine against the shipped demo
# controller filer1 for a one-minute sampling period; the report goes to
# demo-output/orvex.out, progress and errors to demo-output/orvex.err, and
# orvex-view makes demo-output/orvex.html of it with a screenshot orvex.png.
# The run is the critical path: what it does not need waits beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Each step's time is what the demo waited on it, in tenths of a second.
begin=$(date +%s%N)
mark=$begin
steps=()
step() {
  local now
  now=$(date +%s%N)
  steps+=("$1 $(((now - mark) / 100000000))")
  mark=$now
}
tenths() { echo "$(($1 / 10)).$(($1 % 10))"; }
# A demo that stops early leaves no compiler behind; the prefix is left to
# finish, as a later run would make it anyway.
viewer_pid=
trap '[ -z "$viewer_pid" ] || kill "$viewer_pid" 2> /dev/null || true' EXIT
scripts/install-deps.sh
step deps
# The demo's own trees: the usual flags without -g (the debug information
# is a third of the compiling and the demo never reads it; the code is the
# same), and nothing configured that the demo does not build.
windows=build/demo/windows
native=build/demo/native
flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
mkdir -p "$windows" demo-output
. scripts/wine-env.sh
orvex_wine_env "$windows"
# wineboot mostly waits on itself: the prefix is made while the programs compile.
scripts/wine-prefix.sh "$WINEPREFIX" > build/demo/wineprefix.log 2>&1 &
prefix_pid=$!
# Only what the demo runs: the program, the simulator, the tree-ending
# taskkill that Wine lacks, and the viewer.
cmake -S . -B "$windows" "${flags[@]}" -DORVEX_PARTS= \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" >/dev/null
ninja -C "$windows" orvex ctlsim test_taskkill
step build
# The viewer is wanted only for the page, after the run: it compiles during
# the run, behind the run's own processes.
(cmake -S . -B "$native" "${flags[@]}" -DORVEX_PARTS=view >/dev/null &&
  exec nice -n 19 ninja -C "$native" orvex-view) > build/demo/viewer.log 2>&1 &
viewer_pid=$!
if ! wait "$prefix_pid"; then
  cat build/demo/wineprefix.log >&2
  exit 1
fi
step prefix
export ORVEX_CTLSIM_ROOT="Z:${root//\//\\}\\demo\\controllers"
# The run on one processor, its Wine server with it (no server is left from
# the prefix's making to differ). Every start of a child is hundreds of
# round trips to the server, each a wake-up of another processor when they
# are spread: on one, a configuration-only run took 7 s here instead of 17.
# The sampling period's own work is a few rows a second.
# Where the system refuses to pin, the run goes unpinned.
core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//') || core=
pin=(taskset -c "$core")
"${pin[@]}" true 2> /dev/null || pin=()
cd demo-output
set +e
# Nothing is typed into the run. A terminal on its input would get it a
# console from Wine (conhost), and each of its children starts slower for it.
# A fixed address layout: see scripts/soak.sh.
"${pin[@]}" setarch "$(uname -m)" -R wine "$root/$windows/orvex.exe" -f filer1 -t 1 "$@" \
  < /dev/null > orvex.out 2> orvex.err
rc=$?
set -e
step run
echo "orvex.exe exited with $rc; report: $root/demo-output/orvex.out (progress: orvex.err)"
viewer_rc=0
wait "$viewer_pid" || viewer_rc=$?
viewer_pid=
if [ "$viewer_rc" -ne 0 ]; then
  cat "$root/build/demo/viewer.log" >&2
  exit 1
fi
step viewer
# The report as a page beside it (orvex.html, orvex.json, orvex-csv/), and
# how that page looks in a browser (orvex.png).
"$root/$native/view/orvex-view" orvex.out
step page
chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$root/demo-output/.chromium" --window-size=1280,4000 \
  --screenshot="$root/demo-output/orvex.png" "file://$root/demo-output/orvex.html" 2> /dev/null
rm -rf "$root/demo-output/.chromium"
step screenshot
echo "page: $root/demo-output/orvex.html (screenshot: orvex.png)"
line="demo steps (s):"
for s in "${steps[@]}"; do line+=" ${s% *} $(tenths "${s##* }");"; done
echo "$line total $(tenths $((($(date +%s%N) - begin) / 100000000)))"
exit $rc
