#!/usr/bin/env bash
# Benchmark of the collection driver, not a test: a configuration-only run
# on one simulated controller against a bare loop, in one cmd.exe, of every
# command line the run starts (its controller commands, its captures, the
# md and rd of its folders, the stats stop into a file, the types), listed
# by Wine's process trace of one run. Rounds of one run and one loop side by
# side, so that both meet the same load; the best of each and the middle of
# the rounds' own ratios, first spread over the processors, then with both
# and their Wine server on one processor.
#
#   bench/commands.sh [ROUNDS]        rounds each way (5)
#
# Environment: ORVEX_BUILD_WINDOWS (build tree; default build/windows).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
repeats=${1:-5}
win=$(cd "${ORVEX_BUILD_WINDOWS:-$src/build/windows}" && pwd)
for f in "$win/orvex.exe" "$win/simbin/rsh.exe"; do
  [ -e "$f" ] || { echo "missing $f: build the Windows tree first" >&2; exit 1; }
done
work=$(mktemp -d "$win/bench-commands-XXXXXX")
. "$src/scripts/wine-env.sh"
orvex_wine_env "$win"
# A prefix of its own, gone at the end; one server for every run of a way:
# none pays its start.
export WINEPREFIX="$win/wineprefix-bench-commands"
"$src/scripts/wine-prefix.sh" "$WINEPREFIX" "$win/wineprefix" < /dev/null > /dev/null 2>&1
finish() {
  wineserver -k > /dev/null 2>&1 || true
  wineserver -w > /dev/null 2>&1 || true
  rm -rf "$work" "$WINEPREFIX" "$WINEPREFIX.lock"
}
trap finish EXIT
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
export ORVEX_CTLSIM_TIME_SCALE=0.01
mkdir -p "$work/controllers"
cp -r "$src/demo/controllers/filer1" "$work/controllers/b1"
cd "$work"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
middle() { printf '%s\n' "$@" | sort -n | awk '{ r[NR] = $1 } END { print (NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2) }'; }
pin=()
orvex_round() {
  rm -rf "$work/controllers/b1/state"
  local t0
  t0=$(now_ms)
  "${pin[@]}" wine "$win/orvex.exe" -f b1 -c -F > "$work/config.out" 2> "$work/config.err"
  echo $(( $(now_ms) - t0 ))
}
bare_round() {
  rm -rf "$work/controllers/b1/state"
  local t0
  t0=$(now_ms)
  "${pin[@]}" wine cmd /c "Z:${work//\//\\}\\bare.bat" > "$work/bare.out" 2> /dev/null
  echo $(( $(now_ms) - t0 ))
}

# Every process orvex.exe itself creates, in order, from one traced run: its
# process is the one that first names its temp folder (Wine's own services
# start processes too). Wine quotes a line with \\ and \".
wineserver -p 120 < /dev/null > /dev/null 2>&1 || true
rm -rf "$work/controllers/b1/state"
WINEDEBUG=-all,+pid,+process wine "$win/orvex.exe" -f b1 -c -F > "$work/trace.out" 2> "$work/trace.err" || true
trace='^\([0-9a-f]*\):[0-9a-f]*:trace:process:CreateProcessInternalW app (null) cmdline L"\(.*\)"$'
sed 's/\r$//' "$work/trace.err" | sed -n "s/$trace/\\1 \\2/p" > "$work/created.txt"
orvex_pid=$(grep -m 1 'Temp\\\\orvex\\\\' "$work/created.txt" | cut -d' ' -f1)
[ -n "$orvex_pid" ] || { echo "no process started in the traced run: $(tail -n 3 "$work/trace.err")" >&2; exit 1; }
sed -n "s/^$orvex_pid //p" "$work/created.txt" | perl -pe 's/\\(["\\])/$1/g' > "$work/lines.txt"
starts=$(wc -l < "$work/lines.txt")
# Wine shortens a long line in its trace: every start must be there whole,
# or the loop would not be the run's.
traced=$(grep -c "^$orvex_pid:[0-9a-f]*:trace:process:CreateProcessInternalW app " "$work/trace.err" || true)
if [ "$traced" -ne "$starts" ]; then
  echo "$traced starts traced, $starts of them read whole: the loop would not be the run's" >&2
  exit 1
fi
{ echo '@echo off'; sed 's/%/%%/g; s/$/\r/' "$work/lines.txt"; } > "$work/bare.bat"
count() { grep -cE "$1" "$work/lines.txt" || true; }
echo "command lines orvex.exe starts (one configuration-only run on one controller): $starts"
echo "  controller commands (cmd /C \"rsh.exe ...\"): $(count '^cmd /C "rsh\.exe ')"
echo "  captures and the stats stop into a file (cmd.exe /c rsh.exe ... > file): $(count '^[^ ]*cmd\.exe /c rsh\.exe ')"
echo "  md: $(count '^[^ ]*cmd(\.exe)? /[cC] "?md ')  rd: $(count '^[^ ]*cmd(\.exe)? /[cC] "?rd ')  type: $(count '^[^ ]*cmd(\.exe)? /[cC] "?type ')"
echo "  others: $(grep -cvE '^[^ ]*cmd(\.exe)? /[cC] "?(rsh\.exe|md|rd|type) ' "$work/lines.txt" || true)"
echo "the bare loop runs the same $starts lines, in the same order"

# Rounds of one way; $1 names it.
rounds() {
  local label=$1 orvex_ms bare_ms o b all=()
  orvex_ms=$(orvex_round); bare_ms=$(bare_round)
  all+=("$(ratio "$orvex_ms" "$bare_ms")")
  for _ in $(seq 2 "$repeats"); do
    o=$(orvex_round); b=$(bare_round)
    [ "$o" -lt "$orvex_ms" ] && orvex_ms=$o
    [ "$b" -lt "$bare_ms" ] && bare_ms=$b
    all+=("$(ratio "$o" "$b")")
  done
  echo
  echo "$label, best of $repeats rounds:"
  echo "  orvex.exe, whole run: $orvex_ms ms = $((orvex_ms / starts)) ms a line"
  echo "  bare loop of the same lines: $bare_ms ms = $((bare_ms / starts)) ms a line"
  echo "  ratio orvex / bare loop: $(ratio "$orvex_ms" "$bare_ms")x; the rounds' own: ${all[*]}; middle $(middle "${all[@]}")"
}

rounds "spread over the processors"
# The pinned way's server is started pinned, as the demo runs.
wineserver -k > /dev/null 2>&1 || true
wineserver -w > /dev/null 2>&1 || true
core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//') || core=
if [ -n "$core" ] && taskset -c "$core" true 2> /dev/null; then
  pin=(taskset -c "$core")
  "${pin[@]}" wineserver -p 120 < /dev/null > /dev/null 2>&1 || true
  rounds "on one processor (taskset -c $core), its Wine server too"
else
  echo "pinning refused here: no pinned rounds"
fi
