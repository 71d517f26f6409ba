#!/usr/bin/env bash
# Benchmark of orvex-view's OpenMetrics export and push, not a test. For
# synthetic reports of about SIZE megabytes each (bench/view_report.py),
# side by side in one run: the page (-o DIR), the export to a file
# (--openmetrics) and the push into a local VictoriaMetrics (--push), each
# with its peak resident memory as a share of the report's size (goal: at
# most a quarter) and its seconds per gigabyte of report (goal: the same
# at every size); then the export's time against the page's (goal: at most
# 1x) and the push's against the export's (goal: at most 1.5x).
#
#   bench/view_export.sh [SIZE...]    SIZEs in megabytes (50 250)
#
# Environment: ORVEX_BUILD_NATIVE (native build tree; default build/native),
# ORVEX_BENCH_DIR (work folder; default a fresh one under /tmp, removed at
# the end). The export is about eighteen times the report's size, removed
# after each size.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 250)
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd)
view="$native/view/orvex-view"
[ -x "$view" ] || { echo "missing $view: build the native tree first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install -y time)" >&2; exit 1; }
command -v victoria-metrics > /dev/null || { echo "victoria-metrics is missing (scripts/install-deps.sh)" >&2; exit 1; }
work=${ORVEX_BENCH_DIR:-$(mktemp -d /tmp/orvex-view-export-XXXXXX)}
mkdir -p "$work"
vm_pid=
cleanup() {
  if [ -n "$vm_pid" ]; then kill "$vm_pid" 2> /dev/null || true; wait "$vm_pid" 2> /dev/null || true; fi
  [ -n "${ORVEX_BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
victoria-metrics -httpListenAddr=127.0.0.1:$port -storageDataPath="$work/vm" -retentionPeriod=100y \
  > "$work/vm.log" 2>&1 &
vm_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$port/health" > /dev/null && break
  sleep 0.1
done

# Runs the viewer with $@ and prints "peak_kB seconds".
measure() {
  /usr/bin/time -f '%M %e' -o "$work/time.txt" "$view" "$@" 2> "$work/view.err" > /dev/null ||
    { cat "$work/view.err" >&2; exit 1; }
  cat "$work/time.txt"
}

printf '%-8s %-8s %12s %14s %8s %9s %9s %10s\n' size_MB what report_bytes peak_RSS_kB share seconds s_per_GB ratio
for size in "${sizes[@]}"; do
  report="$work/r$size.out"
  python3 "$here/view_report.py" "$report" "$size"
  bytes=$(stat -c %s "$report")
  rm -rf "$work/out" && mkdir -p "$work/out"
  read -r page_rss page_s < <(measure -o "$work/out" "$report")
  rm -rf "$work/out"
  read -r om_rss om_s < <(measure --openmetrics "$work/r.om" "$report")
  rm -f "$work/r.om"
  read -r push_rss push_s < <(measure --push "http://127.0.0.1:$port" "$report")
  row() {
    awk -v s="$size" -v w="$1" -v b="$bytes" -v r="$2" -v t="$3" -v q="$4" 'BEGIN {
      printf "%-8s %-8s %12d %14d %7.1f%% %9.2f %9.2f %10s\n", s, w, b, r, 100 * r * 1024 / b, t, t / (b / 1073741824), q }'
  }
  row page "$page_rss" "$page_s" "-"
  row export "$om_rss" "$om_s" "$(awk -v a="$om_s" -v b="$page_s" 'BEGIN { printf "%.2fx page", a / b }')"
  row push "$push_rss" "$push_s" "$(awk -v a="$push_s" -v b="$om_s" 'BEGIN { printf "%.2fx export", a / b }')"
  rm -f "$report"
done
