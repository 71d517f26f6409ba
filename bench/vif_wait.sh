#!/usr/bin/env bash
# Benchmark, not a test: a one-minute run (-t 1 -F) of orvex.exe under Wine
# against the demo controller with its interfaces, and the same run with
# --skip_vifs, side by side. The interfaces' sampler has no count of its own;
# the run should end when the counted samplers do, so the goal is a wall
# time ratio of at most 1.05.
#
#   bench/vif_wait.sh [windows build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)

. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
export WINEPREFIX="$build/wineprefix-bench-vif"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
work=$(mktemp -d /tmp/orvex-bench-XXXXXX)
finish() { wineserver -k > /dev/null 2>&1 || true; rm -rf "$work"; }
trap finish EXIT
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
cd "$work"

# Wall seconds of one run on a fresh copy of the demo controller.
run() {
  local name=$1
  shift
  rm -rf "$work/controllers"
  mkdir -p "$work/controllers"
  cp -r "$root/demo/controllers/filer1" "$work/controllers/filer1"
  local t0 t1
  t0=$(date +%s.%N)
  wine "$build/orvex.exe" -f filer1 -t 1 -F "$@" > "$name.out" 2> "$name.err" ||
    { echo "$name run failed; see $work/$name.err" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

with=$(run with-vifs)
without=$(run skip-vifs --skip_vifs)
echo "-t 1 with interfaces: ${with} s"
echo "-t 1 with --skip_vifs: ${without} s"
awk -v a="$with" -v b="$without" 'BEGIN { printf "ratio with / without: %.3fx (goal: at most 1.05x)\n", a / b }'
if grep -q "WARNING: All background threads" with-vifs.err; then
  echo "the run with interfaces warned about hung samplers"
fi
