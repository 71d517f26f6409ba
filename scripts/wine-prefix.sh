#!/usr/bin/env bash
# Creates the Wine prefix ($1) once; later calls return at once. With a
# second argument, the new prefix is a copy of that one (made first if need
# be): wineboots side by side on a busy host have been seen to stop halfway
# and leave prefixes in which nothing starts.
set -euo pipefail
prefix=$1
template=${2:-}
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
complete() {
  local dll
  [ -f "$1/.orvex-ready" ] && [ -f "$1/system.reg" ] && [ -f "$1/user.reg" ] || return 1
  for dll in kernel32.dll msvcrt.dll ucrtbase.dll pdh.dll psapi.dll advapi32.dll user32.dll cmd.exe; do
    [ -f "$1/drive_c/windows/system32/$dll" ] || return 1
  done
}
complete "$prefix" && exit 0
if [ -n "$template" ]; then
  "$0" "$template"
  rm -rf "$prefix" "$prefix.copy"
  # Runs in the template come and go in its temp folders while it is
  # copied: what vanishes mid-copy is no loss, and none of it is kept.
  # system32, nine tenths of a prefix, holds Wine's own programs, which
  # nothing writes once the prefix is made: linked, not copied, so that
  # many prefixes side by side take little room.
  mkdir -p "$prefix.copy"
  tar -C "$template" --exclude=./drive_c/windows/system32 -cf - . 2> /dev/null |
    tar -C "$prefix.copy" -xf - 2> /dev/null || true
  cp -al "$template/drive_c/windows/system32" "$prefix.copy/drive_c/windows/system32" 2> /dev/null || true
  rm -rf "$prefix.copy"/drive_c/users/*/Temp/*
  mv "$prefix.copy" "$prefix"
  complete "$prefix" && exit 0
fi
for attempt in 1 2 3; do
  rm -rf "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1 || true
  # The registry reaches the disk when the server ends. Asked to (SIGINT), it
  # saves it and goes at once, rather than after its services and a linger
  # of seconds; the wait is for that end.
  WINEPREFIX="$prefix" wineserver -k2 2> /dev/null || true
  WINEPREFIX="$prefix" wineserver -w || true
  touch "$prefix/.orvex-ready"
  complete "$prefix" && exit 0
  rm -f "$prefix/.orvex-ready"
  echo "wineboot left $prefix incomplete (attempt $attempt)" >&2
done
echo "wineboot failed for $prefix" >&2
exit 1
