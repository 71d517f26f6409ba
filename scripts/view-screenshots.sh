#!/usr/bin/env bash
# Screenshots of orvex-view's comparison and index pages for the README,
# from two demo-like runs (the demo controller, -t 1 -F, side by side): a
# baseline, and a new run with one option changed and its workload raised
# by half (the simulator's load file); the host is left out, so that the
# changes on top are the controller's. Takes about two minutes.
#
#   scripts/view-screenshots.sh [OUTDIR]    OUTDIR: docs (default)
#
# Writes OUTDIR/demo-compare.png and OUTDIR/demo-index.png. Environment:
# ORVEX_BUILD_WINDOWS, ORVEX_BUILD_NATIVE (build trees with orvex.exe, the
# simulator and orvex-view built; default build/windows and build/native),
# ORVEX_SCREENSHOT_WORK (a folder that keeps the runs and their pages;
# default a temporary one, removed at the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
win=$(cd "${ORVEX_BUILD_WINDOWS:-$root/build/windows}" && pwd)
native=$(cd "${ORVEX_BUILD_NATIVE:-$root/build/native}" && pwd)
view="$native/view/orvex-view"
for f in "$win/orvex.exe" "$win/simbin/rsh.exe" "$view" /usr/bin/chromium; do
  [ -e "$f" ] || { echo "missing $f: build both trees (and install chromium) first" >&2; exit 1; }
done
. "$root/scripts/wine-env.sh"
orvex_wine_env "$win"
if [ -n "${ORVEX_SCREENSHOT_WORK:-}" ]; then
  rm -rf "$ORVEX_SCREENSHOT_WORK"
  mkdir -p "$ORVEX_SCREENSHOT_WORK"
  work=$(cd "$ORVEX_SCREENSHOT_WORK" && pwd)
else
  work=$(mktemp -d "$win/view-screenshots-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# One controller root per run, so that both runs go at once.
options() {
  printf 'nfs.tcp.enable %s\nnfs.v3.enable on\nraid.timeout 24\nwafl.readahead on\n' "$1"
}
for run in base new; do
  mkdir -p "$work/$run"
  cp -r "$root/demo/controllers" "$work/$run/controllers"
  rm -rf "$work/$run/controllers/filer1/state"
done
options on > "$work/base/controllers/filer1/answers/options"
options off > "$work/new/controllers/filer1/answers/options"
echo 1.5 > "$work/new/controllers/filer1/load"

pids=()
for run in base new; do
  (
    cd "$work/$run"
    export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\$run\\controllers"
    wine "$win/orvex.exe" -f filer1 -t 1 -F > "$run.out" 2> "$run.err"
  ) &
  pids+=($!)
done
for i in 0 1; do
  wait "${pids[$i]}" || { echo "orvex.exe failed; see $work (kept)" >&2; trap - EXIT; exit 1; }
done
cp "$work/base/base.out" "$work/new/new.out" "$work/"

cd "$work"
"$view" base.out new.out --compare -o cmp > /dev/null
"$view" -o runs base.out new.out > /dev/null
# PAGE WIDTH,HEIGHT SCALE PNG: the window's size in page pixels, the picture
# that size times the scale.
shot() {
  /usr/bin/chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
    --user-data-dir="$work/.chromium" --force-device-scale-factor="$3" --window-size="$2" \
    --screenshot="$4" "file://$work/$1" 2> /dev/null
}
# The comparison page down to its first chart, scaled down to stay a few
# hundred KB; the index whole.
shot cmp/compare.html 1280,3480 0.6 "$out/demo-compare.png"
shot runs/index.html 1280,220 1 "$out/demo-index.png"
ls -l "$out/demo-compare.png" "$out/demo-index.png"
