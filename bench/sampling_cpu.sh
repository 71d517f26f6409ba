#!/usr/bin/env bash
# Benchmark, not a test: orvex.exe under Wine against N simulated controllers
# (16 by default, copies of the demo controller and its two interfaces) at
# -t 1. Prints orvex.exe's own CPU time during the sampling period as a
# share of the period, and its resident memory then.
#
#   bench/sampling_cpu.sh [windows build dir] [controllers]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
count=${2:-16}

. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" > /dev/null

work=$(mktemp -d /tmp/orvex-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
hosts=()
for i in $(seq -w 1 "$count"); do
  host=bench$i
  cp -r "$root/demo/controllers/filer1" "$work/$host"
  printf '5\n' > "$work/$host/vif_stat_rounds"
  hosts+=("$host")
done
list=$(IFS=,; echo "${hosts[*]}")

export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}"
export ORVEX_CTLSIM_TIME_SCALE=0.01
cd "$work"
wine "$build/orvex.exe" -f "$list" -t 1 -F -p -d > orvex.out 2> orvex.err &
launcher=$!

wait_for() {  # a line of standard error
  until grep -q "$1" orvex.err 2> /dev/null; do
    kill -0 "$launcher" 2> /dev/null || { echo "orvex.exe ended early" >&2; exit 1; }
    sleep 0.1
  done
}

# The Linux process that runs orvex.exe under this prefix (the launcher
# itself becomes it; other trees may run orvex at the same time).
orvex_pid() {
  for p in /proc/[0-9]*; do
    tr '\0' ' ' 2> /dev/null < "$p/cmdline" | grep -q "orvex.exe -f $list" || continue
    tr '\0' '\n' 2> /dev/null < "$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"
    return
  done
}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

wait_for "DEBUG: Main thread sleeping"
pid=$(orvex_pid)
[ -n "$pid" ] || { echo "orvex.exe process not found" >&2; exit 1; }
start_ticks=$(cpu_ticks "$pid")
start_ns=$(date +%s%N)
# The largest resident size seen during the period, looked at every 0.2 s.
period_kb=0
until grep -q "DEBUG: Main thread woke" orvex.err; do
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2> /dev/null || echo 0)
  [ "${kb:-0}" -gt "$period_kb" ] && period_kb=$kb
  sleep 0.2
done
end_ticks=$(cpu_ticks "$pid")
end_ns=$(date +%s%N)
rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
threads=$(grep -o 'Waiting on the completion of [0-9]* threads' orvex.err | grep -o '[0-9]*' | head -1)
wait "$launcher" || true

hz=$(getconf CLK_TCK)
awk -v t0="$start_ticks" -v t1="$end_ticks" -v n0="$start_ns" -v n1="$end_ns" -v hz="$hz" \
    -v rss="$rss_kb" -v hwm="$hwm_kb" -v top="$period_kb" -v c="$count" -v w="$threads" 'BEGIN {
  cpu = (t1 - t0) / hz; wall = (n1 - n0) / 1e9;
  printf "controllers: %d, workers: %s\n", c, w;
  printf "sampling period: %.1f s wall, orvex.exe CPU %.2f s = %.2f%% of the period\n", wall, cpu, 100 * cpu / wall;
  printf "orvex.exe resident memory: at most %.1f MiB during the period, %.1f MiB at its end; %.1f MiB peak over the whole process (Wine start-up included)\n", top / 1024, rss / 1024, hwm / 1024;
}'
grep -q "Execution Statistics" orvex.out || echo "warning: the run did not complete" >&2
