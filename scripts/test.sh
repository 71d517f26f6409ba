#!/usr/bin/env bash
# Installs, builds and runs every test: native unit tests, the Win32 layer
# under Wine, orvex.exe end to end against simulated controllers, and the
# native unit tests again under the sanitizers.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh || exit 1
scripts/build.sh || exit 1
scripts/wine-prefix.sh "$root/build/windows/wineprefix" || exit 1
jobs=$(nproc)
[ "$jobs" -lt 4 ] && jobs=4
status=0
ctest --test-dir build/native -j "$jobs" --output-on-failure --timeout 900 | tee build/native-ctest.log || status=1
ctest --test-dir build/windows -j "$jobs" --output-on-failure --timeout 900 | tee build/windows-ctest.log || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 | tee build/asan-ctest.log || status=1
passed=0; failed=0
for log in build/native-ctest.log build/windows-ctest.log build/asan-ctest.log; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  [ -n "$line" ] || { status=1; continue; }
  total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ "$failed" -eq 0 ] || status=1
echo "${passed} passed, ${failed} failed"
exit $status
