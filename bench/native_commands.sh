#!/usr/bin/env bash
# Benchmark of the native program, not a test: a configuration-only run of
# build/native/orvex on one simulated controller (the native simulator as
# rsh) against a bare shell loop of every line the run hands to /bin/sh, in
# the same order, each started as orvex starts it (/bin/sh -c LINE). The
# lines come from strace of one run; its error log's controller commands
# are checked against them. Rounds of one run and one loop side by side, so
# that both meet the same load; the best of each and the middle of the
# rounds' own ratios, spread over the processors and then on one. Goal:
# orvex at most 1.05x the loop.
#
#   bench/native_commands.sh [ROUNDS]        rounds each way (10)
#
# Environment: ORVEX_BUILD_NATIVE (build tree; default build/native).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
rounds=${1:-10}
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd)
for f in "$native/orvex" "$native/simbin/rsh"; do
  [ -x "$f" ] || { echo "missing $f: build the native tree first" >&2; exit 1; }
done
command -v strace > /dev/null || { echo "strace is missing: it lists the run's lines" >&2; exit 1; }
work=$(mktemp -d /tmp/orvex-bench-native-XXXXXX)
trap 'rm -rf "$work"' EXIT
export ORVEX_CTLSIM_ROOT="$work/controllers" ORVEX_CTLSIM_TIME_SCALE=0.01 TMPDIR="$work/tmp"
export PATH="$native/simbin:$PATH"
mkdir -p "$work/controllers" "$TMPDIR"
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
  "${pin[@]}" "$native/orvex" -f b1 -c -F > "$work/config.out" 2> "$work/config.err"
  echo $(( $(now_ms) - t0 ))
}
bare_round() {
  rm -rf "$work/controllers/b1/state"
  local t0
  t0=$(now_ms)
  "${pin[@]}" bash -c 'while IFS= read -r line; do /bin/sh -c "$line"; done < lines.txt' > "$work/bare.out" 2> /dev/null
  echo $(( $(now_ms) - t0 ))
}

# Every line orvex itself hands to /bin/sh, in order, from one traced run.
rm -rf "$work/controllers/b1/state"
strace -f -qq -s 1000000 -e trace=execve -o "$work/trace.txt" \
  "$native/orvex" -f b1 -c -F > "$work/traced.out" 2> "$work/traced.err" ||
  { echo "the traced run failed: $(tail -n 3 "$work/traced.err")" >&2; exit 1; }
grep 'execve("/bin/sh", \["/bin/sh", "-c", "' "$work/trace.txt" |
  sed 's/^[0-9]* execve("\/bin\/sh", \["\/bin\/sh", "-c", "//; s/"\], 0x[0-9a-f]* \/\* [0-9]* vars \*\/) = 0$//' |
  perl -pe 's/\\(["\\])/$1/g' > "$work/lines.txt"
starts=$(wc -l < "$work/lines.txt")
# A line strace shortened or escaped past reading would not be the run's.
if grep -q '\\[nt0-9x]\|\.\.\.$' "$work/lines.txt"; then
  echo "a traced line is shortened or escaped: the loop would not be the run's" >&2
  exit 1
fi
logged=$(grep -c '^[A-Z][a-z][a-z] .* : rsh ' "$work/traced.out" || true)
foreground=$(grep -c '^exec rsh ' "$work/lines.txt" || true)
[ "$logged" -eq "$foreground" ] ||
  { echo "the error log names $logged controller commands, the trace $foreground" >&2; exit 1; }
count() { grep -cE "$1" "$work/lines.txt" || true; }
echo "lines orvex hands to /bin/sh (one configuration-only run on one controller): $starts"
echo "  controller commands (exec rsh ...), as its error log lists them: $foreground"
echo "  captures and the stats stop into a file (rsh ... > file): $(count '^rsh ')"
echo "  mkdir: $(count '^mkdir ')  rm: $(count '^rm ')  cat: $(count '^(exec )?cat ')"
echo "  others: $(grep -cvE '^(exec rsh|rsh|mkdir|rm|exec cat|cat) ' "$work/lines.txt" || true)"
echo "the bare loop runs the same $starts lines, in the same order, each through /bin/sh -c"

way() {
  local label=$1 o b orvex_ms bare_ms all=()
  orvex_ms=$(orvex_round); bare_ms=$(bare_round)
  all+=("$(ratio "$orvex_ms" "$bare_ms")")
  for _ in $(seq 2 "$rounds"); do
    o=$(orvex_round); b=$(bare_round)
    [ "$o" -lt "$orvex_ms" ] && orvex_ms=$o
    [ "$b" -lt "$bare_ms" ] && bare_ms=$b
    all+=("$(ratio "$o" "$b")")
  done
  echo
  echo "$label, best of $rounds rounds:"
  echo "  orvex, whole run: $orvex_ms ms = $(awk -v t="$orvex_ms" -v n="$starts" 'BEGIN { printf "%.2f", t / n }') ms a line"
  echo "  bare loop of the same lines: $bare_ms ms = $(awk -v t="$bare_ms" -v n="$starts" 'BEGIN { printf "%.2f", t / n }') ms a line"
  echo "  ratio orvex / bare loop: $(ratio "$orvex_ms" "$bare_ms")x (goal: at most 1.05x); the rounds' own: ${all[*]}; middle $(middle "${all[@]}")"
}
way "spread over the processors"
core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//') || core=
if [ -n "$core" ] && taskset -c "$core" true 2> /dev/null; then
  pin=(taskset -c "$core")
  way "on one processor (taskset -c $core)"
else
  echo "pinning refused here: no pinned rounds"
fi
