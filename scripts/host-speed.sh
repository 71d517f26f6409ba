#!/usr/bin/env bash
# How much slower than the host the tests' time limits were set on this one
# runs controller commands under Wine: prints the factor (1 or more, one
# decimal) that the end-to-end tests and the soak stretch their limits by.
# Measured as orvex runs a command, a child of cmd /C started from one
# cmd.exe, against the simulator; that host took 97 ms a command (the best
# of three rounds there, so a factor from the middle round errs long).
#   scripts/host-speed.sh WINDOWS_BUILD_DIR     (in its prefix, made if need be)
# ORVEX_TEST_TIME_FACTOR, when set, is printed as it is: nothing is measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${ORVEX_TEST_TIME_FACTOR:-}" ]; then
  echo "$ORVEX_TEST_TIME_FACTOR"
  exit 0
fi
build=$(cd "$1" && pwd)
. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
work=$(mktemp -d /tmp/orvex-host-speed-XXXXXX)
trap 'rm -rf "$work"' EXIT
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
export ORVEX_CTLSIM_TIME_SCALE=0.01
mkdir -p "$work/controllers/speed"
commands=20
{
  echo '@echo off'
  for _ in $(seq "$commands"); do echo 'cmd /C "rsh.exe speed -l root -n " uptime " > NUL"'; done
} | sed 's/$/\r/' > "$work/commands.bat"
wine cmd /c exit < /dev/null > /dev/null 2>&1 || true  # the server and services up first
# The middle of three rounds: the best would read the host as faster than it mostly is.
rounds=()
for _ in 1 2 3; do
  t0=$(date +%s%N)
  wine cmd /c "Z:${work//\//\\}\\commands.bat" < /dev/null > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  rounds+=($(( (t1 - t0) / 1000000 / commands )))
done
ms=$(printf '%s\n' "${rounds[@]}" | sort -n | sed -n 2p)
echo "host speed: $ms ms a controller command (rounds: ${rounds[*]})" >&2
awk -v ms="$ms" 'BEGIN { f = ms / 97; if (f < 1) f = 1; printf "%.1f\n", f }'
