#!/usr/bin/env bash
# Installs, builds and runs every test: native unit tests, the Win32 layer
# under Wine, orvex.exe end to end against simulated controllers, the native
# orvex through the same end-to-end tests, and the native unit tests again
# under the address, undefined-behaviour and thread sanitizers.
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
rm -f build/native-rerun.log build/flaky-tests.log build/wine-start-failures.log
# Prefixes that failed tests of earlier runs kept for inspection: their
# servers ended, then gone. The shared prefix, the copies' base, stays.
for prefix in build/windows/wineprefix-*; do
  [ -d "$prefix" ] && WINEPREFIX="$root/$prefix" wineserver -k 2> /dev/null
  rm -rf "$prefix"
done
# The native tier's temp folders of such tests likewise.
rm -rf build/native/e2e-tmp
starts=build/windows/e2e-work/wine-start-failures.log
rm -f "$starts"
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 900 | tee build/native-ctest.log
# The harness's "WINE START FAILURE: <test>: ..." lines of this first run.
[ -f "$starts" ] && mv "$starts" build/wine-start-failures.log
# The end-to-end tests run Wine programs side by side on a loaded host,
# where a start can still go wrong in ways no test controls. Those of them
# (label wine) that failed are run once more; a test that passes then is
# named as flaky above the summary, so that it is seen, and one that fails
# again fails the run. Any other test of the tree, the native tier's
# end-to-end tests (label native) among them, fails the run at its first
# failure: it is not run again.
# The names of ctest's list of failed tests, whatever way each failed.
failed_names() {
  sed -n '/^The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\) ([^()]*)$/\1/p' "$1"
}
native_failed=$(failed_names build/native-ctest.log)
wine_tests=$(ctest --test-dir build/native -N -L '^wine$' | sed -n 's/^[[:space:]]*Test[[:space:]]*#[0-9]*: //p')
rerun=$(grep -xF -f <(printf '%s\n' "$wine_tests") <<<"$native_failed" || true)
native_bad=$(grep -cvxF -f <(printf '%s\n' "$wine_tests") <<<"$native_failed" || true)
[ -n "$native_failed" ] || native_bad=0
if [ -n "$rerun" ]; then
  # One regular expression of the names, each whole and taken literally.
  names=$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$rerun" | paste -sd '|')
  ctest --test-dir build/native -R "^($names)\$" -j 4 --output-on-failure --timeout 900 | tee build/native-rerun.log
  failed_again=$(failed_names build/native-rerun.log)
  grep -q 'tests passed, [0-9]* tests failed out of' build/native-rerun.log || status=1
  # Whether the first failure was Wine failing to start the program (which
  # a rerun may pass over) or anything else (which may be orvex's own).
  while IFS= read -r name; do
    grep -qxF "$name" <<<"$failed_again" && continue
    test_name=${name%%  # GetParam() = *}
    if grep -qF "WINE START FAILURE: $test_name: " build/wine-start-failures.log 2> /dev/null; then
      echo "FLAKY (failed, then passed on a second run; the first failure was a Wine start failure): $name"
    else
      echo "FLAKY (failed, then passed on a second run; the first failure was NOT a Wine start failure): $name"
    fi
  done <<<"$rerun" | tee build/flaky-tests.log
  native_bad=$((native_bad + $(grep -cxF -f <(printf '%s\n' "$rerun") <<<"$failed_again" || true)))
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
  # The native tree's failures: those not run again, and those that failed again.
  [ "$log" = build/native-ctest.log ] && bad=$native_bad
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ -s build/flaky-tests.log ] && echo "$(wc -l < build/flaky-tests.log) flaky, named above"
[ "$failed" -eq 0 ] || status=1
echo "${passed} passed, ${failed} failed"
exit $status
