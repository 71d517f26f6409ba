#!/usr/bin/env bash
# Benchmark of orvex-view's report reading, not a test. Writes a report of
# about SIZE megabytes (many controllers, each with its prestats and
# poststats sections, sampler files and an all-objects counter dump), then
# times on the same file `wc -l`, the reading alone (view/bench/parse_run.cpp)
# and the whole native orvex-view with its outputs, and prints the speed
# ratios to wc -l (goal: the reading at least 0.3) and orvex-view's peak
# resident memory on two reports with the same controllers and series, one
# with dumps a tenth as long (goal: the same, bounded by the series kept
# rather than by the report's size).
#
#   bench/view_parse.sh [SIZE]    SIZE in megabytes (200)
#
# Environment: ORVEX_BUILD_NATIVE (native build tree; default build/native),
# ORVEX_BENCH_DIR (work folder; default a fresh one under /tmp, removed at
# the end).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
size=${1:-200}
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd)
view="$native/view/orvex-view"
parse="$native/view/orvex_view_parse_run"
for f in "$view" "$parse"; do
  [ -x "$f" ] || { echo "missing $f: build the native tree first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install -y time)" >&2; exit 1; }
work=${ORVEX_BENCH_DIR:-$(mktemp -d /tmp/orvex-view-bench-XXXXXX)}
mkdir -p "$work"
[ -n "${ORVEX_BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# A report in $1 with a controller for every 4 MB of $2 megabytes, their
# counter dumps cut to $3 per cent.
make_report() {
  python3 - "$1" "$2" "$3" <<'PY'
import random, sys
path, megabytes, dump_percent = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(15)
controllers = max(1, megabytes // 4)
out = open(path, "w", newline="\r\n")
w = out.write
stamp = lambda s: "Tue Dec 22 %02d:%02d:%02d GMT 2026" % (11 + s // 3600, (s // 60) % 60, s % 60)
names = ",".join("c%d" % i for i in range(controllers))
w("*------------- Orvex v7.33_p1 -------------*\n")
w('FILER_TARGETS,       set,        "%s"\nITERATIONS,          default,    "1"\n' % names)
w("\nSOURCE_HOST_NAME,    BENCH\nCOMMAND_LINE,       -f %s -t 5 \n\nSAMPLES,            29\nSAMPLE_INTERVAL,    10\n\n" % names)
for c in range(controllers):
    w("FILEROS,\tc%d,\tVALDOS7.2.3\n" % c)
w("=-=-=-=-=-= PERF BENCH PRESTATS =-=-=-=-=-= date\n%s\n" % stamp(0))
commands = ["sysconfig -av", "df", "vol status -v", "ifconfig -a", "options", "license", "aggr status -v",
            "snap list", "qtree status", "lun show -v", "nfsstat -d", "cifs shares"] * 6
def command_sections(c, phase, kind):
    for i, cmd in enumerate(commands):
        w("=-=-=-=-=-= %s c%d %s =-=-=-=-=-= %s\n" % (kind, c, phase, cmd))
        for k in range(12):
            w("c%d: %s  line %d  value %d\n" % (c, cmd, k, rnd.randint(0, 99999) if phase == "POSTSTATS" and k == 3 else k * 7))
        w("\nEXE-TIME of: %s : 0 seconds\nORVEX_EPOCH: %d\n\n" % (cmd, 1797937200 + i))
for c in range(controllers):
    w("=-=-=-=-=-= BEGIN PRESTATS =-=-=-=-=-= c%d\n" % c)
    command_sections(c, "PRESTATS", "CONFIG")
    w("=-=-=-=-=-= END PRESTATS =-=-=-=-=-= c%d\n" % c)
for c in range(controllers):
    w("=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c%d\n" % c)
    w("=-=-=-=-=-= PERF c%d POSTSTATS =-=-=-=-=-= stats stop -I orvex_system\nTIME: %s\nTIME_DELTA: 05:00 (300s)\n" % (c, stamp(300)))
    # The all-objects dump: about 4 MB of counters per controller.
    lines = []
    for obj in range(400 * dump_percent // 100):
        for inst in range(10):
            for ctr in range(25):
                lines.append("object%d:instance%d:counter_%d:%d\n" % (obj, inst, ctr, rnd.randint(0, 10**9)))
    w("".join(lines))
    command_sections(c, "POSTSTATS", "PERF")
    w("=-=-=-=-=-= PERF c%d POSTSTATS =-=-=-=-=-= type ...\\c%d\\sysstat.out\nBegin: %s \n" % (c, c, stamp(10)))
    w("  CPU    NFS   CIFS   Net in  Net out  Disk rd  Disk wr Cache\n       ops/s  ops/s     kB/s     kB/s     kB/s     kB/s   age\n")
    for r in range(29):
        w("  %2d%%  %5d  %5d  %7d  %7d  %7d  %7d  %4d\n" % tuple(rnd.randint(0, 99) for _ in range(8)))
    w("Begin: %s \n\nEXE-TIME of: type C:\\t\\c%d\\sysstat.out : 0 seconds\nORVEX_EPOCH: 1797937500\n\n" % (stamp(300), c))
    w("=-=-=-=-=-= PERF c%d POSTSTATS =-=-=-=-=-= type ...\\c%d\\lun_stats.out\nBegin: %s \n" % (c, c, stamp(10)))
    w("    Read   Write  Latency  LUN\n     Ops     Ops       ms\n")
    for r in range(29):
        for lun in range(8):
            w("  %6d  %6d  %7.2f  /vol/vol%d/lun%d\n" % (rnd.randint(0, 9999), rnd.randint(0, 9999), rnd.random() * 40, lun % 2, lun))
    w("Begin: %s \n\n" % stamp(300))
    w("=-=-=-=-=-= PERF c%d POSTSTATS =-=-=-=-=-= type ...\\c%d\\protocol_stats.out\nBegin: %s \n" % (c, c, stamp(10)))
    for r in range(29):
        for obj in ("system:system", "nfsv3:nfs", "cifs:cifs"):
            for ctr in range(12):
                w("%s:ops_%d:%d/s\n" % (obj, ctr, rnd.randint(0, 5000)))
    w("Begin: %s \n\n" % stamp(300))
    w("=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= c%d\n" % c)
w("=-=-=-=-=-= CONFIG BENCH POSTSTATS =-=-=-=-=-= ERROR LOG\n")
for c in range(controllers):
    w("%s : cmd /C \"rsh.exe c%d -l root -n \" sysconfig -av \" 2>>C:\\t\\error.log\" \n" % (stamp(1), c))
w("=-=-= Orvex Execution Statistics -=-=-=-=\n  Total Running Time: 320 seconds\n")
out.close()
PY
}

# Best of three wall times of a command line, in seconds.
best_seconds() {
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s.%N)
    best=$(echo "$t0 $t1 ${best:-1e9}" | awk '{d = $2 - $1; print (d < $3) ? d : $3}')
  done
  echo "$best"
}

peak_kb() {
  /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}

echo "writing reports of about ${size} MB into $work"
make_report "$work/small.out" "$size" 10
make_report "$work/big.out" "$size" 100
small_mb=$(( $(stat -c %s "$work/small.out") / 1048576 ))
bytes=$(stat -c %s "$work/big.out")
lines=$(wc -l < "$work/big.out")
cat "$work/big.out" > /dev/null  # read once so that both timings see a warm cache

wc_s=$(best_seconds wc -l "$work/big.out")
parse_s=$(best_seconds "$parse" "$work/big.out")
view_s=$(best_seconds "$view" -o "$work/out" "$work/big.out")
small_kb=$(peak_kb "$view" -o "$work/out-small" "$work/small.out")
big_kb=$(peak_kb "$view" -o "$work/out" "$work/big.out")
"$view" -o "$work/out" "$work/big.out" 2>&1 | sed 's/^/  /'

awk -v b="$bytes" -v l="$lines" -v w="$wc_s" -v p="$parse_s" -v v="$view_s" -v sk="$small_kb" -v bk="$big_kb" -v sm="$small_mb" 'BEGIN {
  printf "report: %.1f MB, %d lines\n", b / 1048576, l
  printf "wc -l:      %.3f s (%.0f MB/s)\n", w, b / 1048576 / w
  printf "reading:    %.3f s (%.0f MB/s)\n", p, b / 1048576 / p
  printf "orvex-view: %.3f s (%.0f MB/s, with the page, the JSON and the CSV files)\n", v, b / 1048576 / v
  printf "speed ratio reading / wc -l: %.2f (goal >= 0.3); whole run / wc -l: %.2f\n", w / p, w / v
  printf "peak resident memory, same series: %d KB at %d MB, %d KB at %.0f MB (ratio %.2f; goal: about 1)\n", sk, sm, bk, b / 1048576, bk / sk
}'
