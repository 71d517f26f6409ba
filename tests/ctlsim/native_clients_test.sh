#!/usr/bin/env bash
# The native simulator as a Linux client: what it records names its native
# process and its argument vector, a hung client or a holding connection
# ends when its process is ended and leaves nothing behind, and clients that
# run at once keep every state file whole.
# Usage: native_clients_test.sh NATIVE_SIMBIN
set -uo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ctlsim-native.XXXXXX")
failures=0
started=()
finish() {
  local pid
  for pid in ${started[@]+"${started[@]}"}; do kill -KILL "$pid" 2> /dev/null; done
  if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "kept for inspection: $work"; fi
}
trap finish EXIT
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
ok() { echo "ok   $*"; }

export ORVEX_CTLSIM_ROOT=$work/controllers
c1=$ORVEX_CTLSIM_ROOT/c1
mkdir -p "$c1/faults" "$c1/fs/etc"
: > "$c1/record_command_lines"
printf 'version\n' > "$c1/faults/hang"
printf 'rdfile /etc/slow*\n' > "$c1/faults/hang_after"
printf 'one\n' > "$c1/fs/etc/slowfile"

# Waits up to five seconds for a file; true when it came.
await_file() {
  local i
  for i in $(seq 50); do [ -e "$1" ] && return 0; sleep 0.1; done
  return 1
}
alive() { kill -0 "$1" 2> /dev/null; }
# Ends a client as a test would and checks it is gone, by its own pid.
end_client() {
  local name=$1 pid=$2
  kill -TERM "$pid"
  wait "$pid" 2> /dev/null
  local status=$?
  if alive "$pid"; then fail "$name: pid $pid outlived its end"; return; fi
  [ "$status" -eq 143 ] || fail "$name: ended with status $status, not by SIGTERM"
}

# The command line: the arguments as they came, joined by blanks.
"$bin/rsh" c1 -l root -n "priv set -q diag; help" > /dev/null &
pid=$!
wait "$pid"
expected="$bin/rsh c1 -l root -n priv set -q diag; help"
if [ "$(cat "$c1/state/cmdline-$pid" 2> /dev/null)" = "$expected" ]; then
  ok "cmdline-$pid holds the arguments joined by blanks"
else
  fail "cmdline-$pid: '$(cat "$c1/state/cmdline-$pid" 2> /dev/null)' is not '$expected'"
fi

# A hung command names the process that a test ends.
"$bin/rsh" c1 -n version > /dev/null &
pid=$!
started+=("$pid")
if await_file "$c1/state/hanging-$pid" && alive "$pid"; then
  end_client hang "$pid"
  ok "a hang records its native pid ($pid) and ends with it"
else
  fail "hang: no state/hanging-$pid from a live client"
  kill -KILL "$pid" 2> /dev/null
fi

# An answer that never ends after it is whole.
"$bin/rsh" c1 -n "rdfile /etc/slowfile" > "$work/after.out" &
pid=$!
started+=("$pid")
if await_file "$c1/state/hanging-$pid" && alive "$pid"; then
  [ "$(cat "$work/after.out")" = one ] || fail "hang_after: answer '$(cat "$work/after.out")'"
  end_client hang_after "$pid"
  ok "hang_after answers in full, then waits to be ended"
else
  fail "hang_after: no state/hanging-$pid from a live client"
  kill -KILL "$pid" 2> /dev/null
fi

# A holding connection stays until it is ended.
"$bin/plink" -ssh -x -a -batch -share -N -l root c1 &
pid=$!
started+=("$pid")
sleep 1
if alive "$pid"; then
  end_client holder "$pid"
  ok "plink -N holds until ended"
else
  fail "plink -N ended by itself"
fi

# Standard input, read to its end when the controller asks for it.
c2=$ORVEX_CTLSIM_ROOT/c2
mkdir -p "$c2/faults"
: > "$c2/faults/read_stdin"
printf 'line one\nline two\n' | "$bin/rsh" c2 -n help > /dev/null &
pid=$!
wait "$pid"
if [ "$(cat "$c2/state/stdin-$pid" 2> /dev/null)" = $'line one\nline two' ]; then
  ok "stdin-$pid holds the input"
else
  fail "stdin-$pid missing or wrong"
fi

# Clients of one controller at once: each instance of its own, and writers
# replacing the same file while others read it.
c3=$ORVEX_CTLSIM_ROOT/c3
mkdir -p "$c3"
clients=24
batch=()
for i in $(seq "$clients"); do
  "$bin/rsh" c3 -n "stats start -I inst$i processor; statit -b; lun stats -z; lun stats" \
    > "$work/start$i.out" 2> "$work/start$i.err" &
  batch+=($!)
done
wait "${batch[@]}"
batch=()
for i in $(seq "$clients"); do
  "$bin/rsh" c3 -n "stats stop -I inst$i" > "$work/stop$i.out" 2> "$work/stop$i.err" &
  batch+=($!)
done
wait "${batch[@]}"
bad=0
for i in $(seq "$clients"); do
  [ -s "$work/start$i.err" ] && bad=$((bad + 1))
  [ -s "$work/stop$i.err" ] && bad=$((bad + 1))
  [ "$(head -1 "$work/stop$i.out")" = "StatisticsID: inst$i" ] || bad=$((bad + 1))
  grep -q '^processor:processor0:processor_busy:' "$work/stop$i.out" || bad=$((bad + 1))
done
leftovers=$(ls "$c3/state" | grep -v -x -e statit -e lun_stats_reset)
if [ "$bad" -eq 0 ] && [ -z "$leftovers" ] &&
   grep -qx '[0-9]\{13\}' "$c3/state/statit" && grep -qx '[0-9]\{13\}' "$c3/state/lun_stats_reset"; then
  ok "$clients clients at once keep every instance and whole state files"
else
  fail "concurrent clients: $bad faults; state left: $leftovers"
fi

# The controllers folder next to the program when no root is set.
mkdir -p "$work/copy/controllers/c4"
cp "$bin/rsh" "$work/copy/rsh"
answer=$(env -u ORVEX_CTLSIM_ROOT "$work/copy/rsh" c4 -n "hostname")
if [ "${answer%%$'\n'*}" = "c4: hostname" ]; then
  ok "without ORVEX_CTLSIM_ROOT the controllers folder beside the program answers"
else
  fail "without ORVEX_CTLSIM_ROOT: '$answer'"
fi

# rm removes a file of the tree once.
mkdir -p "$c2/fs/etc"
printf 'x\n' > "$c2/fs/etc/gone"
first=$("$bin/rsh" c2 -n "rm /etc/gone" 2>&1)
second=$("$bin/rsh" c2 -n "rm /etc/gone" 2>&1)
if [ -z "$first" ] && [ ! -e "$c2/fs/etc/gone" ] && [ "$second" = "rm: /etc/gone: No such file or directory" ]; then
  ok "rm removes once"
else
  fail "rm: '$first' then '$second'"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "native clients behave"
