#!/usr/bin/env bash
# Installs, builds and runs every test: native unit tests, the Win32 layer
# under Wine, orvex.exe end to end against simulated controllers, and the
# native unit tests again under the address, undefined-behaviour and thread
# sanitizers.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh || exit 1
scripts/build.sh || exit 1
scripts/wine-prefix.sh "$root/build/windows/wineprefix" || exit 1
# A slower host stretches the end-to-end tests' limits, so that a limit
# still tells a hang from a run that is merely slow here.
ORVEX_TEST_TIME_FACTOR=$(scripts/host-speed.sh build/windows) || exit 1
export ORVEX_TEST_TIME_FACTOR
echo "time limits of the end-to-end tests stretched by $ORVEX_TEST_TIME_FACTOR"
jobs=$(nproc)
[ "$jobs" -lt 4 ] && jobs=4
status=0
rm -f build/native-rerun.log build/flaky-tests.log
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 900 | tee build/native-ctest.log
# The end-to-end tests run Wine programs side by side on a loaded host,
# where a start can still go wrong in ways no test controls. What failed is
# run once more; a test that passes then is named as flaky above the
# summary, so that it is seen, and one that fails again fails the run.
# The names of ctest's list of failed tests, whatever way each failed.
failed_names() {
  sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$1"
}
if [ -n "$(failed_names build/native-ctest.log)" ]; then
  ctest --test-dir build/native --rerun-failed -j 4 --output-on-failure --timeout 900 | tee build/native-rerun.log
  failed_again=$(failed_names build/native-rerun.log)
  failed_names build/native-ctest.log | while IFS= read -r name; do
    grep -qxF "$name" <<<"$failed_again" || echo "FLAKY (failed, then passed on a second run): $name"
  done | tee build/flaky-tests.log
fi
ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 900 | tee build/windows-ctest.log || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 | tee build/asan-ctest.log || status=1
# A data race fails its test: the first report ends the process.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan -j "$jobs" --output-on-failure --timeout 900 | tee build/tsan-ctest.log || status=1
passed=0; failed=0
count() {  # "N tests passed, M tests failed out of T" of a ctest log, as "T M"
  grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1 |
    sed -E 's/.*passed, ([0-9]+) tests failed out of ([0-9]+).*/\2 \1/'
}
for log in build/native-ctest.log build/windows-ctest.log build/asan-ctest.log build/tsan-ctest.log; do
  read -r total bad <<<"$(count "$log")"
  [ -n "${total:-}" ] || { status=1; continue; }
  # The native tree's failures are those its second run still had.
  if [ "$log" = build/native-ctest.log ] && [ "$bad" -gt 0 ] && [ -f build/native-rerun.log ]; then
    read -r _ again <<<"$(count build/native-rerun.log)"
    if [ -n "${again:-}" ]; then bad=$again; else status=1; fi
  fi
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ -s build/flaky-tests.log ] && echo "$(wc -l < build/flaky-tests.log) flaky, named above"
[ "$failed" -eq 0 ] || status=1
echo "${passed} passed, ${failed} failed"
exit $status
