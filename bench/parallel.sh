#!/usr/bin/env bash
# Benchmark, not a test: a configuration-only run (-c -t 0) of orvex.exe
# under Wine against N copies of the demo controller, one by one and with
# --parallel=L. Prints both wall times and their ratio (goal at most 0.2 at
# L=8), the spread of the controllers' prestats starts (the stamp of each
# controller's first logged command, first to last) in both modes, and the
# resident memory peak of orvex.exe in lanes.
#
#   bench/parallel.sh [windows build dir] [controllers, 16] [lanes, 8] [--lanes-only]
#
# ORVEX_CTLSIM_CONNECT_MS (e.g. 400) gives every simulated command the cost
# of a remote shell's handshake, as plink over SSH has (about 0.47 s a
# command); unset, a command costs what two process starts under Wine cost.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
count=${2:-16}
lanes=${3:-8}
only_lanes=${4:-}

. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
# A prefix of its own, so that its server is ended without touching the tests'.
export WINEPREFIX="$build/wineprefix-bench-parallel"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
work=$(mktemp -d /tmp/orvex-bench-XXXXXX)
finish() { wineserver -k > /dev/null 2>&1 || true; rm -rf "$work"; }
trap finish EXIT

# Each run on fresh copies: a run leaves the simulator's state behind.
make_fleet() {
  rm -rf "$work/controllers"
  mkdir -p "$work/controllers"
  for i in $(seq -w 1 "$count"); do
    cp -r "$root/demo/controllers/filer1" "$work/controllers/pc$i"
    rm -rf "$work/controllers/pc$i/state"
  done
}
list=$(for i in $(seq -w 1 "$count"); do printf 'pc%s,' "$i"; done)
list=${list%,}
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
export ORVEX_CTLSIM_TIME_SCALE=0.01
cd "$work"

# Wall seconds of one run; the report in $1.out, GNU time's record in $1.time.
run() {
  local name=$1
  shift
  make_fleet
  local t0 t1
  t0=$(date +%s.%N)
  /usr/bin/time -v -o "$name.time" wine "$build/orvex.exe" -f "$list" -c -t 0 -I "$@" \
    > "$name.out" 2> "$name.err" || { echo "$name run failed; see $work/$name.err" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

# First to last of the controllers' first logged commands, in seconds.
spread() {
  awk -v n="$count" '
    / : cmd \/C "rsh\.exe pc[0-9]+ / {
      match($0, /rsh\.exe pc[0-9]+/); host = substr($0, RSTART + 8, RLENGTH - 8)
      if (!(host in first)) {
        split($4, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
        first[host] = s; if (lo == "" || s < lo) lo = s; if (hi == "" || s > hi) hi = s
      }
    }
    END { printf "%d", hi - lo }' "$1"
}

peak_mib() { awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$1"; }

wineserver -p 60 < /dev/null > /dev/null 2>&1 || true
echo "controllers: $count, lanes: $lanes, connection cost: ${ORVEX_CTLSIM_CONNECT_MS:-0} ms, cores: $(nproc), $(date -u +%Y-%m-%d)"
lanes_s=$(run lanes "--parallel=$lanes")
echo "in $lanes lanes: ${lanes_s} s, prestats starts spread over $(spread lanes.out) s, peak resident $(peak_mib lanes.time) MiB"
if [ "$only_lanes" != "--lanes-only" ]; then
  one_s=$(run one)
  echo "one by one:  ${one_s} s, prestats starts spread over $(spread one.out) s, peak resident $(peak_mib one.time) MiB"
  awk -v a="$lanes_s" -v b="$one_s" 'BEGIN { printf "ratio in lanes / one by one: %.3f (goal at most 0.2)\n", a / b }'
fi
