#!/usr/bin/env bash
# Every benchmark of the project in one run, not a test. Prints each
# figure beside what it is measured against, and writes the lot into
# bench/RESULTS.md with the machine's core count and the date.
#
#   bench/run.sh [quick]     quick: smaller dumps and reports, fewer repeats
#
# Environment: ORVEX_BUILD_WINDOWS, ORVEX_BUILD_NATIVE (build trees; default
# build/windows and build/native, both built).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
mode=${1:-full}
win=$(cd "${ORVEX_BUILD_WINDOWS:-$src/build/windows}" && pwd) || exit 1
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd) || exit 1
for f in "$win/orvex.exe" "$win/simbin/rsh.exe"; do
  [ -e "$f" ] || { echo "missing $f: build the Windows tree first" >&2; exit 1; }
done
repeats=5; dump_size=100m; view_size=200; memory_sizes=(250 1000); line_mb=2048
if [ "$mode" = quick ]; then repeats=3; dump_size=20m; view_size=40; memory_sizes=(100); line_mb=256; fi

# Inside the build tree: /tmp/orvex-bench-* belongs to the single benchmarks.
work=$(mktemp -d "$win/bench-run-XXXXXX")
. "$src/scripts/wine-env.sh"
orvex_wine_env "$win"
# A prefix of its own, one server for every run here: none pays its start.
export WINEPREFIX="$win/wineprefix-bench-run"
"$src/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
wineserver -p 120 < /dev/null > /dev/null 2>&1 || true
memory_dir=
finish() { wineserver -k > /dev/null 2>&1 || true; rm -rf "$work" ${memory_dir:+"$memory_dir"}; }
trap finish EXIT

results="$work/results.md"
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
section() { printf '\n## %s\n\n' "$1" | tee -a "$results"; }
line() { printf '%s\n' "$*" | tee -a "$results"; }
# Runs a benchmark script, its output into the results as a block.
block() {
  local out="$work/block.txt" status=0
  "$@" > "$out" 2>&1 || status=$?
  { echo '```'; cat "$out"; [ "$status" -eq 0 ] || echo "(ended with status $status)"; echo '```'; } | tee -a "$results"
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The best of N wall times of a shell command, in milliseconds.
best_ms() {
  local n=$1 best=
  shift
  for _ in $(seq "$n"); do
    local t0 t1
    t0=$(now_ms); bash -c "$1" > /dev/null 2>&1; t1=$(now_ms)
    [ -z "$best" ] || [ $((t1 - t0)) -lt "$best" ] && best=$((t1 - t0))
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
winpath() { local p; p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1"); echo "Z:${p//\//\\}"; }

# One simulated controller, the demo's, answering at full speed.
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
export ORVEX_CTLSIM_TIME_SCALE=0.01
mkdir -p "$work/controllers"
cp -r "$src/demo/controllers/filer1" "$work/controllers/b1"
rm -rf "$work/controllers/b1/state"

# ------------------------------------------------------------------
section "Controller commands: orvex against a bare loop of the same lines"
# Every line a configuration-only run starts, looped bare, spread and pinned.
block env ORVEX_BUILD_WINDOWS="$win" "$here/commands.sh" "$repeats"
cd "$work"

# ------------------------------------------------------------------
section "A direct child against one through the interpreter"
# Both from one cmd.exe, so that only the way the child starts differs.
n=40
{ echo '@echo off'; for _ in $(seq $n); do echo 'rsh.exe b1 -l root -n " uptime " > NUL'; done; } | sed 's/$/\r/' > "$work/direct.bat"
{ echo '@echo off'; for _ in $(seq $n); do echo 'cmd /C "rsh.exe b1 -l root -n " uptime " > NUL"'; done; } | sed 's/$/\r/' > "$work/interp.bat"
direct_ms=$(best_ms 3 "wine cmd /c '$(winpath "$work/direct.bat")'")
interp_ms=$(best_ms 3 "wine cmd /c '$(winpath "$work/interp.bat")'")
line "$n direct rsh.exe starts: $direct_ms ms = $((direct_ms / n)) ms each"
line "$n starts through cmd /C: $interp_ms ms = $((interp_ms / n)) ms each"
line "ratio interpreter / direct: $(ratio "$interp_ms" "$direct_ms")x"

# ------------------------------------------------------------------
section "Start-up against a hello-world of the same toolchain"
cat > "$work/hello.cpp" <<'EOF'
#include <cstdio>
int main() { std::puts("hello"); return 0; }
EOF
x86_64-w64-mingw32-g++-posix -O2 -static -static-libgcc -static-libstdc++ -o "$work/hello.exe" "$work/hello.cpp"
hello_ms=$(best_ms "$repeats" "wine '$work/hello.exe'")
version_ms=$(best_ms "$repeats" "wine '$win/orvex.exe' -v")
line "hello.exe (mingw-w64 g++, static): $hello_ms ms under Wine (best of $repeats)"
line "orvex.exe -v: $version_ms ms"
line "ratio orvex / hello: $(ratio "$version_ms" "$hello_ms")x; sizes $(stat -c %s "$win/orvex.exe") and $(stat -c %s "$work/hello.exe") bytes"

# ------------------------------------------------------------------
section "Stats dump reformatter ($dump_size dump)"
if [ -x "$native/stats_reformat_run" ] && [ -e "$win/stats_reformat_run.exe" ]; then
  block env ORVEX_BUILD_WINDOWS="$win" ORVEX_BUILD_NATIVE="$native" "$here/stats_reformat.sh" "$dump_size"
else
  line "skipped: stats_reformat_run missing from the build trees"
fi

# ------------------------------------------------------------------
section "Host monitors: row labels against the rows' real times"
if [ -x "$native/orvex_bench" ]; then
  block "$native/orvex_bench" --benchmark_filter=. --benchmark_min_time=0.01
else
  line "native benchmark skipped: orvex_bench not built (libbenchmark-dev)"
fi
line "under Wine, -t 1 with the host alone:"
block "$here/host_rows_wine.sh" "$win"

# ------------------------------------------------------------------
section "Resident memory and CPU during the sampling period: 1, 16 and 64 controllers"
for count in 1 16 64; do
  line "$count controller(s):"
  block "$here/sampling_cpu.sh" "$win" "$count"
done
# What a waiting thread alone costs here, beside the workers' figures.
x86_64-w64-mingw32-g++-posix -O2 -static -o "$work/idle_threads.exe" "$here/driver/idle_threads.cpp"
idle_rss() {
  local out="$work/idle-$1.txt" pid kb=
  wine "$work/idle_threads.exe" "$1" > "$out" 2>&1 &
  for _ in $(seq 100); do grep -q ready "$out" 2> /dev/null && break; sleep 0.1; done
  pid=$(pgrep -f "idle_threads.exe $1\$" | head -n 1)
  [ -n "$pid" ] && kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2> /dev/null)
  wait
  echo "${kb:-0}"
}
idle_0=$(idle_rss 0); idle_112=$(idle_rss 112); idle_448=$(idle_rss 448)
line "a bare program of waiting threads, same stack reservation: $((idle_0 / 1024)) MiB with none, $((idle_112 / 1024)) MiB with 112, $((idle_448 / 1024)) MiB with 448 ($(( (idle_448 - idle_0) / 448 )) KB a thread)"

# ------------------------------------------------------------------
for other in view_parse parallel; do
  if [ -x "$here/$other.sh" ]; then
    section "bench/$other.sh"
    if [ "$other" = view_parse ]; then
      block env ORVEX_BUILD_NATIVE="$native" ORVEX_BUILD_WINDOWS="$win" "$here/$other.sh" "$view_size"
    else
      block env ORVEX_BUILD_NATIVE="$native" ORVEX_BUILD_WINDOWS="$win" "$here/$other.sh"
    fi
  fi
done

# ------------------------------------------------------------------
section "bench/view_memory.sh"
# Its outputs are about four times the largest report: in memory when
# /dev/shm has room (the resident figure does not count them), else on disk.
need_kb=$(( $(printf '%s\n' "${memory_sizes[@]}" | sort -n | tail -n 1) * 5 * 1024 ))
shm_kb=$(df -Pk /dev/shm 2> /dev/null | awk 'NR == 2 { print $4 }')
memory_dir="$work/view-memory" where="on disk"
if [ "${shm_kb:-0}" -gt "$need_kb" ]; then
  memory_dir=$(mktemp -d /dev/shm/orvex-view-memory-XXXXXX) where="in /dev/shm"
fi
line "synthetic reports of ${memory_sizes[*]} MB and one with a line of $line_mb MB, their outputs $where:"
block env ORVEX_BUILD_NATIVE="$native" ORVEX_BENCH_DIR="$memory_dir" ORVEX_BENCH_LINE_MB="$line_mb" \
  "$here/view_memory.sh" "${memory_sizes[@]}"
rm -rf "$memory_dir"
memory_dir=

section "bench/view_export.sh"
export_sizes=(50 250)
[ "$mode" = quick ] && export_sizes=(20)
line "the page, the OpenMetrics export and a push into a local VictoriaMetrics, side by side:"
block env ORVEX_BUILD_NATIVE="$native" "$here/view_export.sh" "${export_sizes[@]}"

# The real remote shell needs root and its packages (scripts/packages/remote.list).
if [ -x "$here/ssh_share.sh" ] && [ "$(id -u)" -eq 0 ] && command -v plink > /dev/null; then
  section "bench/ssh_share.sh: --ssh_share over the real plink"
  block "$here/ssh_share.sh" "$win"
fi

# The native program, once the native tree has it: its own cost a line
# against a bare sh loop, and --ssh_share with no Wine on either side.
if [ -x "$native/orvex" ] && [ -x "$native/simbin/rsh" ]; then
  section "bench/native_commands.sh: the native run against a bare loop of its lines"
  block env ORVEX_BUILD_NATIVE="$native" "$here/native_commands.sh" "$([ "$mode" = quick ] && echo 10 || echo 30)"
  if [ "$(id -u)" -eq 0 ] && command -v plink > /dev/null; then
    section "bench/native_ssh_share.sh: --ssh_share natively over the real plink"
    block env ORVEX_BUILD_NATIVE="$native" "$here/native_ssh_share.sh" "$([ "$mode" = quick ] && echo 1 || echo 3)"
  fi
else
  section "The native program"
  line "skipped: build/native has no orvex or native simulator"
fi

{
  echo "# Benchmark results"
  echo
  echo "Measured by \`bench/run.sh${1:+ $1}\` on $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
  echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(wine --version 2>/dev/null))."
  echo "Each section's figures come from the same run, side by side; load average at the start"
  echo "$load_at_start, at the end $(cut -d' ' -f1-3 /proc/loadavg) (wall times move with it)."
  cat "$results"
} > "$here/RESULTS.md"
echo
echo "written: bench/RESULTS.md"
