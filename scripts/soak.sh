#!/usr/bin/env bash
# Soak and hang matrix: orvex.exe under Wine against the simulator.
#   scripts/soak.sh [small|full] [WINDOWS_BUILD_DIR]    (default: small, build/windows)
# full: 10 iterations x 8 controllers with every sampler; one controller
# hanging, in turn, at each point a controller can hang; Ctrl-C at a random
# moment in 20 runs; 64 controllers while short-lived processes are started
# beside the run. small: the same cases at a size that fits a CI run.
# Prints a table of the cases and how each ended; exits non-zero when a case
# broke its limits or lost data. Work folders stay in <build>/soak-work.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-small}
build=$(cd "${2:-$root/build/windows}" && pwd) || exit 1
case "$size" in small|full) ;; *) echo "usage: $0 [small|full] [WINDOWS_BUILD_DIR]" >&2; exit 2 ;; esac
[ -f "$build/orvex.exe" ] && [ -f "$build/simbin/rsh.exe" ] || { echo "no orvex.exe or simulator in $build" >&2; exit 1; }
ORVEX_TEST_TIME_FACTOR=$("$root/scripts/host-speed.sh" "$build") || exit 1
export ORVEX_TEST_TIME_FACTOR
# Its children read nothing of ours, as when the script came on its input.
# A fixed address layout: Wine now and then fails to start a process whose
# randomly placed mappings cover its shared user data (c0000018).
exec setarch "$(uname -m)" -R python3 "$root/scripts/soak.py" "$size" "$build" "$root" < /dev/null
