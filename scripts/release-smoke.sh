#!/usr/bin/env bash
# Smoke test of the release (scripts/release.sh), each unpacked into a
# folder whose path holds a blank: the zip's orvex.exe runs a
# configuration-only collection under Wine against the demo controller (the
# simulator of the Windows build tree answers as rsh.exe), and its
# orvex-view.exe makes the page of that report; the Linux tarball beside it
# runs a one-minute collection in a clean environment against the native
# simulator (build/native/simbin as rsh) and its orvex-view reads that report.
#   scripts/release-smoke.sh ZIP [windows build dir] [native build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dist=$(dirname "$zip")
version=$(basename "$zip" -windows-x64.zip); version=${version#orvex-}
tarball="$dist/orvex-$version-linux-x86_64.tar.gz"
fail() { echo "release smoke test: $*" >&2; exit 1; }
# The sums beside the zips, as a download is checked before it is unpacked.
for file in "$zip" "$tarball"; do
  [ -f "$file" ] || fail "no $file"
  (cd "$dist" && sha256sum --quiet -c --ignore-missing SHA256SUMS &&
    grep -q " $(basename "$file")\$" SHA256SUMS) || fail "$(basename "$file") is not in the SHA256SUMS beside it"
done
build=$(cd "${2:-$root/build/windows}" && pwd)
native=$(cd "${3:-$root/build/native}" && pwd)
[ -x "$native/simbin/rsh" ] || fail "no native simulator $native/simbin/rsh: build the native tree"
. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" > /dev/null 2>&1
work=$(mktemp -d /tmp/orvex-release-XXXXXX)
trap 'rm -rf "$work"' EXIT

# ---- Windows
folder="$work/Program Files/orvex"
mkdir -p "$folder" "$work/controllers"
unzip -q "$zip" -d "$folder"
top=$(ls "$folder")
cd "$folder/$top"
sha256sum --quiet -c SHA256SUMS
cp -r "$root/demo/controllers/filer1" "$work/controllers/"
export ORVEX_CTLSIM_ROOT="Z:${work//\//\\}\\controllers"
wine ./orvex.exe -f filer1 -c -F > orvex.out 2> orvex.err || fail "orvex.exe exited with $?: $(tail -3 orvex.err)"
grep -q "^FILEROS,	filer1,	VALDOS" orvex.out || fail "no FILEROS line in the report"
grep -q "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= filer1" orvex.out || fail "no POSTSTATS of filer1"
grep -q "ERROR LOG" orvex.out || fail "no error log section"
[ "$(wine ./orvex-view.exe --version | tr -d '\r')" = "orvex-view $version" ] ||
  fail "orvex-view.exe --version does not say $version"
wine ./orvex-view.exe orvex.out > view.out 2> view.err || fail "orvex-view.exe exited with $?: $(tail -3 view.err)"
[ -s orvex.html ] && [ -s orvex.json ] || fail "orvex-view.exe wrote no page or JSON"
grep -q '"name":"filer1"' orvex.json || fail "the JSON does not name filer1"
echo "release smoke test: $(basename "$zip") runs from \"$folder\" and its viewer reads its report"

# ---- Linux: nothing from the build trees but the simulator, and no Wine.
folder="$work/opt/orvex for linux"
controllers="$work/linux controllers"
temp="$work/tmp"
mkdir -p "$folder" "$controllers" "$temp"
tar -xzf "$tarball" -C "$folder"
top=$(ls "$folder")
cd "$folder/$top"
sha256sum --quiet -c SHA256SUMS
cp -r "$root/demo/controllers/filer1" "$controllers/"
clean_env=(env -i PATH="$native/simbin:/usr/bin:/bin" HOME="$work" TMPDIR="$temp" LANG=C.UTF-8
  ORVEX_CTLSIM_ROOT="$controllers" ORVEX_CTLSIM_TIME_SCALE=0.01)
status=0
"${clean_env[@]}" ./orvex -f filer1 -t 1 > orvex.out 2> orvex.err || status=$?
[ "$status" -eq 0 ] || fail "orvex exited with $status: $(tail -3 orvex.err)"
grep -q "^FILEROS,	filer1,	VALDOS" orvex.out || fail "no FILEROS line in the Linux report"
grep -q "=-=-=-=-=-= END POSTSTATS =-=-=-=-=-= filer1" orvex.out || fail "no POSTSTATS of filer1 in the Linux report"
grep -Eq "^=-=-=-=-=-= PERF filer1 POSTSTATS =-=-=-=-=-= .*sysstat\.out" orvex.out ||
  fail "no sysstat sampler file in the Linux report"
grep -q "ERROR LOG" orvex.out || fail "no error log section in the Linux report"
grep -q "Orvex Execution Statistics" orvex.out || fail "no closing statistics in the Linux report"
# The host is left out, said once; the run's temp folder goes at its end.
[ "$(grep -c 'as with -F' orvex.err)" -eq 1 ] || fail "standard error does not say once that the host is left out: $(head -5 orvex.err)"
left=$(find "$temp" -mindepth 3 -maxdepth 3 -path '*/orvex/*' 2> /dev/null | head -n 1)
[ -z "$left" ] || fail "the run left its temp folder $left behind"
[ "$("${clean_env[@]}" ./orvex-view --version)" = "orvex-view $version" ] ||
  fail "orvex-view --version does not say $version"
"${clean_env[@]}" ./orvex-view orvex.out > view.out 2> view.err || fail "orvex-view exited with $?: $(tail -3 view.err)"
[ -s orvex.html ] && [ -s orvex.json ] || fail "orvex-view wrote no page or JSON"
grep -q '"name":"filer1"' orvex.json || fail "the JSON does not name filer1"
ls orvex-csv | grep -q sysstat || fail "orvex-view wrote no sysstat series"
# Without rsh on the PATH the run stops before any controller command and
# says which package brings it. The PATH holds the system's programs, but
# no client.
mkdir -p "$work/no clients"
for program in /usr/bin/* /bin/*; do
  case ${program##*/} in rsh | plink) ;; *) ln -sf "$program" "$work/no clients/" ;; esac
done
status=0
"${clean_env[@]}" PATH="$work/no clients" ./orvex -f filer1 -c > missing.out 2> missing.err || status=$?
[ "$status" -eq 1 ] || fail "a run without rsh exited with $status"
grep -q "^ERROR: The remote-shell client rsh is not on the PATH. Install Debian's package rsh-client" missing.err ||
  fail "a run without rsh does not name rsh and its package: $(tail -3 missing.err)"
grep -q "FATAL: The remote-shell client rsh is not on the PATH" missing.out ||
  fail "the report of a run without rsh has no FATAL line in its error log"
# Nothing of the Linux runs outlives them: each of their processes carried
# the controllers' folder in its environment.
sleep 1
for environ in /proc/[0-9]*/environ; do
  if grep -qzF "ORVEX_CTLSIM_ROOT=$controllers" "$environ" 2> /dev/null; then
    pid=${environ#/proc/}; pid=${pid%/environ}
    fail "process $pid of the Linux runs outlived them: $(tr '\0' ' ' < "/proc/$pid/cmdline")"
  fi
done
echo "release smoke test: $(basename "$tarball") runs from \"$folder\" and its viewer reads its report"
