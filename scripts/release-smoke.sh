#!/usr/bin/env bash
# Smoke test of the release zip (scripts/release.sh): unpacked into a folder
# whose path holds a blank, its orvex.exe runs a configuration-only
# collection under Wine against the demo controller (the simulator of the
# Windows build tree answers as rsh.exe), and its orvex-view.exe makes the
# page of that report.
#   scripts/release-smoke.sh ZIP [windows build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# The sums beside the zips, as a download is checked before it is unpacked.
(cd "$(dirname "$zip")" && sha256sum --quiet -c --ignore-missing SHA256SUMS &&
  grep -q " $(basename "$zip")\$" SHA256SUMS) || { echo "release smoke test: $(basename "$zip") is not in the SHA256SUMS beside it" >&2; exit 1; }
build=$(cd "${2:-$root/build/windows}" && pwd)
. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" > /dev/null 2>&1
work=$(mktemp -d /tmp/orvex-release-XXXXXX)
trap 'rm -rf "$work"' EXIT
folder="$work/Program Files/orvex"
mkdir -p "$folder" "$work/controllers"
unzip -q "$zip" -d "$folder"
top=$(ls "$folder")
cd "$folder/$top"
sha256sum --quiet -c SHA256SUMS
cp -r "$root/demo/controllers/filer1" "$work/controllers/"
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
fail() { echo "release smoke test: $*" >&2; exit 1; }
wine ./orvex.exe -f filer1 -c -F > orvex.out 2> orvex.err || fail "orvex.exe exited with $?: $(tail -3 orvex.err)"
grep -q "^FILEROS,	filer1,	VALDOS" orvex.out || fail "no FILEROS line in the report"
grep -q "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= filer1" orvex.out || fail "no POSTSTATS of filer1"
grep -q "ERROR LOG" orvex.out || fail "no error log section"
version=$(basename "$zip" -windows-x64.zip); version=${version#orvex-}
[ "$(wine ./orvex-view.exe --version | tr -d '\r')" = "orvex-view $version" ] ||
  fail "orvex-view.exe --version does not say $version"
wine ./orvex-view.exe orvex.out > view.out 2> view.err || fail "orvex-view.exe exited with $?: $(tail -3 view.err)"
[ -s orvex.html ] && [ -s orvex.json ] || fail "orvex-view.exe wrote no page or JSON"
grep -q '"name":"filer1"' orvex.json || fail "the JSON does not name filer1"
echo "release smoke test: $(basename "$zip") runs from \"$folder\" and its viewer reads its report"
