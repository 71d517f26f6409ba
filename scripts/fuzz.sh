#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in a tree of their own and fuzzes each one for
# the given time, starting from its corpus in fuzz/corpus.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60, every target)
# ORVEX_FUZZ_BUILD names the tree (default build/fuzz); ORVEX_FUZZ_JOBS runs
# that many targets at once (default: half the cores). New inputs go into
# the tree's corpus copy, crashing ones into <tree>/crashes/<target>/.
# ORVEX_FUZZ_FLAGS adds libFuzzer options (e.g. "-fork=1 -ignore_crashes=1"
# to go on past a known fault).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-60}
shift || true
build=${ORVEX_FUZZ_BUILD:-build/fuzz}
jobs=${ORVEX_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do
    name=${source#fuzz/}
    targets+=("${name%_fuzz.cpp}")
  done
fi

sanitizers="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="$sanitizers" -DORVEX_FUZZ=ON >/dev/null || exit 1
ninja -C "$build" "${targets[@]/#/fuzz_}" || exit 1

# One target: fuzz it, then say how long it ran, how far it got and whether it broke.
fuzz_one() {
  local target=$1 exe="$build/fuzz/fuzz_$target" work="$build/corpus/$target" crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
  local log="$build/$target.log" start=$SECONDS status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 -max_len=8192 \
    -artifact_prefix="$crashes/" -print_final_stats=1 ${ORVEX_FUZZ_FLAGS:-} "$work" >"$log" 2>&1 || status=$?
  local runs cov
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -o '[0-9]*')
  local found=none
  if [ "$status" -ne 0 ]; then found="FAULT ($(ls "$crashes" | head -n 1)); see $log"; fi
  printf '%-14s %6ss %12s runs  cov %6s  %s\n' "$target" "$((SECONDS - start))" "${runs:-?}" "${cov:-?}" "$found"
  [ "$status" -eq 0 ]
}

printf '%-14s %7s %17s  %10s  %s\n' target time executions coverage found
failed=0
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=$((failed + 1))
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=$((failed + 1))
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || { echo "$failed target(s) broke a property"; exit 1; }
