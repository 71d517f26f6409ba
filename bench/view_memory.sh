#!/usr/bin/env bash
# Benchmark of orvex-view's memory and time on large reports, not a test.
# Writes synthetic reports of about SIZE megabytes each, nearly all of it
# sampled rows (a controller per 20 MB, each with a wide sysstat file), and
# runs the native orvex-view on each, printing its peak resident memory as
# a share of the report's size (goal: at most a quarter) and its time per
# megabyte (goal: the same at every size, time linear in the size).
#
#   bench/view_memory.sh [SIZE...]    SIZEs in megabytes (250 1000)
#
# Then a report whose sampler file holds one line of ORVEX_BENCH_LINE_MB
# megabytes (2048) between two rows, against the same report without it:
# the reader keeps only its cap of a line, so the peak should be the same.
#
# Environment: ORVEX_BUILD_NATIVE (native build tree; default build/native),
# ORVEX_BENCH_DIR (work folder; default a fresh one under /tmp, removed at
# the end). The outputs are about four times the report and the figures'
# temporary file beside them about as large as the report: on a small disk
# point ORVEX_BENCH_DIR at /dev/shm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 1000)
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd)
view="$native/view/orvex-view"
[ -x "$view" ] || { echo "missing $view: build the native tree first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install -y time)" >&2; exit 1; }
work=${ORVEX_BENCH_DIR:-$(mktemp -d /tmp/orvex-view-memory-XXXXXX)}
mkdir -p "$work"
[ -n "${ORVEX_BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT

# A report in $1 of about $2 megabytes.
make_report() { python3 "$here/view_report.py" "$1" "$2"; }

printf '%-10s %12s %14s %10s %10s %12s %12s\n' size_MB report_bytes peak_RSS_kB share seconds s_per_GB outputs_MB
for size in "${sizes[@]}"; do
  report="$work/r$size.out"
  make_report "$report" "$size"
  bytes=$(stat -c %s "$report")
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$view" -o "$work/out" "$report" 2> "$work/view.err" ||
    { cat "$work/view.err" >&2; exit 1; }
  read -r rss seconds < "$work/time.txt"
  outputs=$(du -sm "$work/out" | cut -f1)
  awk -v s="$size" -v b="$bytes" -v r="$rss" -v t="$seconds" -v o="$outputs" 'BEGIN {
    printf "%-10s %12d %14d %9.1f%% %10.2f %12.2f %12d\n", s, b, r, 100 * r * 1024 / b, t, t / (b / 1073741824), o }'
  rm -f "$report"
  rm -rf "$work/out"
done

# A small report in $1, with one line of $2 megabytes in its sampler file
# (none when 0).
make_line_report() {
  python3 - "$1" "$2" <<'PY'
import sys
path, megabytes = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as out:
    out.write(b"*------------- Orvex v7.33_p1 -------------*\r\nSOURCE_HOST_NAME,    WINHOST\r\n"
              b"SAMPLE_INTERVAL,    1\r\n=-=-=-=-=-= BEGIN POSTSTATS =-=-=-=-=-= c1\r\n"
              b"=-=-=-=-=-= PERF c1 POSTSTATS =-=-=-=-=-= type ...\\c1\\sysstatM.out\r\n"
              b"Begin: Tue Dec 22 11:00:00 GMT 2026 \r\n  ANY  AVG\r\n  40%  20%\r\n")
    block = (b"  40%  20%" * 104858)[:1 << 20]  # a megabyte, no line end
    for _ in range(megabytes):
        out.write(block)
    if megabytes:
        out.write(b"\r\n")
    out.write(b"  50%  25%\r\nBegin: Tue Dec 22 11:00:02 GMT 2026 \r\n"
              b"=-=-=-=-=-= CONFIG WINHOST POSTSTATS =-=-=-=-=-= ERROR LOG\r\n"
              b"=-=-= Orvex Execution Statistics -=-=-=-=\r\n  Total Running Time: 3 seconds\r\n")
PY
}

line_mb=${ORVEX_BENCH_LINE_MB:-2048}
printf '\n%-22s %12s %14s %10s\n' report report_bytes peak_RSS_kB seconds
for mb in 0 "$line_mb"; do
  report="$work/line$mb.out"
  make_line_report "$report" "$mb"
  bytes=$(stat -c %s "$report")
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$view" -o "$work/out" "$report" 2> "$work/view.err" ||
    { cat "$work/view.err" >&2; exit 1; }
  read -r rss seconds < "$work/time.txt"
  label="without the line"
  [ "$mb" = 0 ] || label="one line of $mb MB"
  printf '%-22s %12d %14d %10.2f\n' "$label" "$bytes" "$rss" "$seconds"
  rm -f "$report"
  rm -rf "$work/out"
done
