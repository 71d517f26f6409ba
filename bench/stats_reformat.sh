#!/usr/bin/env bash
# Benchmark of the stats dump reformatter, not a test. Makes a dump with the
# controller simulator under Wine, then times on the same file, into files of
# the same folder: cat, the reformatter natively and under Wine, and the awk
# reference (bench/stats_reformat.awk) under mawk. cat copies inside the
# kernel (copy_file_range); a read and write loop (dd, 64 KB blocks) is
# timed too, for the share of a run that reading and writing take at all,
# and a write of the report's size alone (dd from /dev/zero, 256 KB blocks),
# the least the reformatter's one writing thread can take. Checks that all three
# reformatted outputs are byte for byte the same (CR LF under Wine), prints
# the throughput ratios, the resident memory at a tenth of the size and at
# the full size, and how many write calls the report took.
#
#   bench/stats_reformat.sh [SIZE]        SIZE as the simulator takes it (100m)
#
# Environment: ORVEX_BUILD_WINDOWS, ORVEX_BUILD_NATIVE (build trees; default
# build/windows and build/native), ORVEX_BENCH_DIR (work folder; default a
# fresh one under /tmp, removed at the end).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
size=${1:-100m}
win=$(cd "${ORVEX_BUILD_WINDOWS:-$src/build/windows}" && pwd)
native=$(cd "${ORVEX_BUILD_NATIVE:-$src/build/native}" && pwd)
for f in "$win/stats_reformat_run.exe" "$win/simbin/rsh.exe" "$native/stats_reformat_run"; do
  [ -e "$f" ] || { echo "missing $f: build both trees first" >&2; exit 1; }
done
have_mawk=1
command -v mawk > /dev/null || { have_mawk=0; echo "mawk is missing (apt-get install -y mawk): no awk comparison"; }

work=${ORVEX_BENCH_DIR:-$(mktemp -d /tmp/orvex-bench-XXXXXX)}
mkdir -p "$work"
. "$src/scripts/wine-env.sh"
orvex_wine_env "$win"
# A prefix of its own: its server and services are ended at the end without
# touching the tests' prefix.
export WINEPREFIX="$win/wineprefix-bench"
"$src/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
finish() {
  wineserver -k > /dev/null 2>&1 || true
  [ -n "${ORVEX_BENCH_DIR:-}" ] || rm -rf "$work"
}
trap finish EXIT
wineserver -p 60 < /dev/null > /dev/null 2>&1 || true  # one server for all runs: none pays its start
export ORVEX_CTLSIM_ROOT="$work/controllers"
winwork="Z:${work//\//\\}\\"

# A dump of the given size: <folder>/c1/stats.out (what the Windows driver
# reads), linked as <folder>/c1\stats.out (the native driver's name of it).
make_dump() {
  local folder=$1 bytes=$2
  mkdir -p "$ORVEX_CTLSIM_ROOT/c1" "$folder/c1"
  echo "$bytes" > "$ORVEX_CTLSIM_ROOT/c1/stats_dump_size"
  wine rsh.exe c1 "stats start -I orvex_stats_1" > /dev/null
  wine rsh.exe c1 "stats stop -I orvex_stats_1" > "$folder/c1/stats.out"
  ln -sf "$folder/c1/stats.out" "$folder/c1\\stats.out"
}

# Best of n wall times of a command line, in milliseconds: timed inside its
# shell, so that neither the shell's start nor the removal of the last
# output (the preparation) counts.
best_ms() {
  local n=$1 prep=$2 cmd=$3 best=
  for _ in $(seq "$n"); do
    local us
    us=$(bash -c "$prep; t0=\${EPOCHREALTIME/./}; $cmd; t1=\${EPOCHREALTIME/./}; echo \$(( t1 - t0 ))")
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
rss_kb() { /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1; }

full="$work/full"; tenth="$work/tenth"
make_dump "$full" "$size"
case $size in
  *[kK]) tsize=$(( ${size%?} * 1024 / 10 ));; *[mM]) tsize=$(( ${size%?} * 1048576 / 10 ));;
  *[gG]) tsize=$(( ${size%?} * 1073741824 / 10 ));; *) tsize=$(( size / 10 ));;
esac
make_dump "$tenth" "$tsize"
dump="$full/c1/stats.out"
bytes=$(stat -c %s "$dump")
mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1048576 }')

awk_args="-v name=c1 -v stop=1000000303 -v elapsed=303 -v stamp='Sun Sep 09 01:51:43 GMT 2001'"
wine "$win/stats_reformat_run.exe" "${winwork}empty\\" c1 > /dev/null 2>&1 || true  # warm

cat_ms=$(best_ms 5 "rm -f '$work/out.cat'" "cat '$dump' > '$work/out.cat'")
dd_ms=$(best_ms 5 "rm -f '$work/out.dd'" "dd if='$dump' of='$work/out.dd' bs=64K status=none")
native_ms=$(best_ms 5 "rm -f '$work/out.native'" "'$native/stats_reformat_run' '$full/' c1 > '$work/out.native'")
out_bytes=$(stat -c %s "$work/out.native")
write_ms=$(best_ms 5 "rm -f '$work/out.zero'" "dd if=/dev/zero of='$work/out.zero' bs=256K count=$out_bytes iflag=count_bytes status=none")
wine_ms=$(best_ms 5 "rm -f '$work/out.wine'" "wine '$win/stats_reformat_run.exe' '${winwork}full\\' c1 > '$work/out.wine'")
mkdir -p "$work/empty/c1"; : > "$work/empty/c1/stats.out"
wine_start_ms=$(best_ms 5 : "wine '$win/stats_reformat_run.exe' '${winwork}empty\\' c1 > /dev/null")
if [ "$have_mawk" = 1 ]; then
  mawk_ms=$(best_ms 3 "rm -f '$work/out.mawk'" "mawk $awk_args -f '$here/stats_reformat.awk' '$dump' > '$work/out.mawk'")
fi

echo "dump: $mb MB, $(wc -l < "$dump") lines (CR LF), made by the simulator"
echo "cat into a file:            $cat_ms ms"
echo "dd bs=64K into a file:      $dd_ms ms   $(ratio "$cat_ms" "$dd_ms")x cat"
echo "the report's write alone:   $write_ms ms   $(ratio "$cat_ms" "$write_ms")x cat"
echo "native reformatter:         $native_ms ms   $(ratio "$cat_ms" "$native_ms")x cat, $(ratio "$dd_ms" "$native_ms")x dd, $(ratio "$write_ms" "$native_ms")x the write alone"
echo "Wine reformatter:           $wine_ms ms   $(ratio "$cat_ms" "$wine_ms")x cat (Wine start alone: $wine_start_ms ms)"
if [ "$have_mawk" = 1 ]; then
  echo "mawk reference:             $mawk_ms ms   $(ratio "$cat_ms" "$mawk_ms")x cat"
  echo "native / mawk:              $(ratio "$mawk_ms" "$native_ms")x faster"
  echo "Wine / mawk:                $(ratio "$mawk_ms" "$wine_ms")x faster"
  if cmp -s "$work/out.native" "$work/out.mawk"; then echo "native output = mawk output: identical"; else echo "native output DIFFERS from mawk"; fi
  if sed 's/$/\r/' "$work/out.mawk" | cmp -s - "$work/out.wine"; then
    echo "Wine output = mawk output with CR LF: identical"
  else
    echo "Wine output DIFFERS from mawk"
  fi
fi
echo "resident memory, native:    $(rss_kb "$native/stats_reformat_run" "$tenth/" c1) KB at a tenth, $(rss_kb "$native/stats_reformat_run" "$full/" c1) KB at the full size"
echo "resident memory, Wine:      $(rss_kb wine "$win/stats_reformat_run.exe" "${winwork}tenth\\" c1) KB at a tenth, $(rss_kb wine "$win/stats_reformat_run.exe" "${winwork}full\\" c1) KB at the full size"
writes=$(strace -f -e trace=write -o "$work/strace.txt" "$native/stats_reformat_run" "$full/" c1 > /dev/null && grep -c '^[0-9]* *write(1,' "$work/strace.txt" || true)
echo "native writes of the report: $writes for $out_bytes bytes ($(( out_bytes / (writes > 0 ? writes : 1) )) bytes a write)"
