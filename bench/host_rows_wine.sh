#!/usr/bin/env bash
# Benchmark, not a test: orvex.exe under Wine at -t 1 with the host as the
# only target. Watches the system monitor's file grow and prints, for its 58
# rows, the largest ratio of a row's real time after the first legend line
# to the time its schedule gives it (row i: i + 1 seconds); 1.000 is no drift.
#
#   bench/host_rows_wine.sh [windows build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)

. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" > /dev/null

work=$(mktemp -d /tmp/orvex-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
wine "$build/orvex.exe" -t 1 > "$work/report.txt" 2> "$work/err.txt" &
orvex=$!

python3 - "$WINEPREFIX" "$orvex" <<'PY'
import glob, os, sys, time
prefix, pid = sys.argv[1], int(sys.argv[2])
def alive():
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False
start = time.time()
path = None
first_legend = None
rows = []
while alive():
    if path is None:
        found = [p for p in glob.glob(prefix + "/drive_c/users/*/Temp/orvex/*/*/system_perfmon.out")
                 if os.path.getmtime(p) >= start - 1]
        path = found[0] if found else None
    if path is not None:
        try:
            lines = open(path, "rb").read().decode("latin-1").split("\r\n")
        except OSError:
            lines = []
        now = time.monotonic()
        if first_legend is None and any("==" in l for l in lines):
            first_legend = now
        done = [l for l in lines if l.split("\t")[0].endswith(" s")]
        while len(rows) < len(done):
            rows.append(now)
    time.sleep(0.01)
if first_legend is None or len(rows) != 58:
    sys.exit("expected 58 rows, saw %d" % len(rows))
ratios = [(t - first_legend) / (i + 1) for i, t in enumerate(rows)]
print("rows %d  largest ratio %.4f  last row ratio %.4f" % (len(rows), max(ratios), ratios[-1]))
PY
wait "$orvex"
