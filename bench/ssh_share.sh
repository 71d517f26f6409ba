#!/usr/bin/env bash
# Benchmark, not a test: --ssh_share over the real remote shell (PuTTY's
# Linux plink behind the plink.exe bridge, against a local OpenSSH server
# whose forced command answers as the demo controller; tests/remote). In one
# run, one after the other: a configuration-only run (-c) and a one-minute
# run (-t 1) over plink without and with sharing, and the same -t 1 run over
# the simulator's own plink.exe. Prints each run's wall time, the prestats
# phase of the -t 1 runs (from the error log's BEGIN and END PRESTATS
# stamps), the ratios against the goals (prestats with sharing at most 0.6x
# without; a shared -t 1 run at most 1.5x the simulator tier's), and plink's
# own cost a command with and without a shared connection.
#
#   bench/ssh_share.sh [windows build dir] [plink commands timed, 20]
#
# Needs root and scripts/packages/remote.list, like the tier's tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/windows}" && pwd)
rounds=${2:-20}
login=orvexssh
password=Orvex-Pw1
host=bshare1

[ "$(id -u)" -eq 0 ] || { echo "bench/ssh_share.sh: needs root (it starts sshd)" >&2; exit 1; }
[ -x "$build/plinkbridge/plink.exe" ] || { echo "bench/ssh_share.sh: no $build/plinkbridge/plink.exe" >&2; exit 1; }

. "$root/scripts/wine-env.sh"
orvex_wine_env "$build"
# A prefix of its own, so that its server is ended without touching the tests'.
export WINEPREFIX="$build/wineprefix-bench-share"
"$root/scripts/wine-prefix.sh" "$WINEPREFIX" < /dev/null > /dev/null 2>&1
work=$(mktemp -d "$build/bench-share-XXXXXX")
finish() {
  "$root/tests/remote/sshd-stop.sh" "$work/remote" > /dev/null 2>&1 || true
  wineserver -k > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT

winpath() { echo "Z:${1//\//\\}"; }
# Fresh copies for each run: a run leaves the simulator's state behind.
fresh_controller() {
  rm -rf "$work/controllers"
  mkdir -p "$work/controllers"
  cp -r "$root/demo/controllers/filer1" "$work/controllers/$host"
  rm -rf "$work/controllers/$host/state"
  # Behind sshd the simulator sees its default login; playing plink itself
  # it checks ours.
  printf 'root\n%s %s\n' "$login" "$password" > "$work/controllers/$host/users"
  chmod -R a+rwX "$work/controllers"
}
fresh_controller
"$root/tests/remote/sshd-start.sh" --scratch "$work/remote" --host "$host" \
  --controllers "$work/controllers" --simbin "$build/simbin" --server-wine "$build/remote-server" \
  --account "$login:$password" --time-scale 0.01 > /dev/null
export ORVEX_CTLSIM_ROOT
ORVEX_CTLSIM_ROOT=$(winpath "$work/controllers")
export ORVEX_CTLSIM_TIME_SCALE=0.01
bridge_path="$(winpath "$build/plinkbridge");$(winpath "$build/winetools")"
sim_path=$WINEPATH
cd "$work"

# Wall seconds of one run; its report in $1.out.
run() {
  local name=$1 path=$2
  shift 2
  fresh_controller
  local t0 t1
  t0=$(date +%s.%N)
  WINEPATH=$path ORVEX_PLINK_BRIDGE="$work/remote/client" \
    "${pin[@]}" wine "$build/orvex.exe" -f "$host" -l "$login" -S "pw:$password" -F "$@" \
    > "$name.out" 2> "$name.err" || { echo "$name run failed; see $work/$name.err" >&2; cat "$name.err" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

# Seconds between two of the error log's stamps of iteration 1: BEGIN and
# END PRESTATS by default; "END PRESTATS" "BEGIN POSTSTATS" is the sampling
# period, "BEGIN POSTSTATS" "END POSTSTATS" the poststats phase.
phase() {
  awk -v from="=== ${2:-BEGIN PRESTATS} FOR ITERATION 1 AT" -v to="=== ${3:-END PRESTATS} FOR ITERATION 1 AT" '
    function seconds(line,   t) {
      match(line, /[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/)
      split(substr(line, RSTART, 8), t, ":")
      return t[1] * 3600 + t[2] * 60 + t[3]
    }
    index($0, from) { sub(/.* AT /, ""); begin = seconds($0) }
    index($0, to) { sub(/.* AT /, ""); end = seconds($0) }
    END { d = end - begin; if (d < 0) d += 86400; print d }' "$1"
}
prestats() { phase "$1"; }
sampling() { phase "$1" "END PRESTATS" "BEGIN POSTSTATS"; }
poststats() { phase "$1" "BEGIN POSTSTATS" "END POSTSTATS"; }
commands() { grep -c '^EXE-TIME of: ' "$1" || true; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# Each way side by side: spread over the host's processors, and with the run
# (its Wine server, the bridge and the Linux plink with it) on one processor,
# as the demo runs, where a child's start costs no wake-ups of others.
measure() {
  local way=$1
  wineserver -k > /dev/null 2>&1 || true
  c_plain=$(run c_plain "$bridge_path" -c)
  c_shared=$(run c_shared "$bridge_path" -c --ssh_share)
  t_plain=$(run t_plain "$bridge_path" -t 1)
  t_shared=$(run t_shared "$bridge_path" -t 1 --ssh_share)
  t_sim=$(run t_sim "$sim_path" -t 1)
  grep -q "sharing one SSH connection" t_shared.out || echo "WARNING: the shared -t 1 run did not share" >&2
  if grep -q "connect one by one" c_shared.out t_shared.out; then
    echo "WARNING: sharing stopped part way:" >&2
    grep -h "connect one by one" c_shared.out t_shared.out >&2
  fi
  p_plain=$(prestats t_plain.out)
  p_shared=$(prestats t_shared.out)
  p_sim=$(prestats t_sim.out)
  echo "$way:"
  echo "-c run over plink: $(commands c_plain.out) foreground commands; ${c_plain} s without sharing, ${c_shared} s with (ratio $(ratio "$c_shared" "$c_plain"))"
  echo "-t 1 run: over plink ${t_plain} s without sharing, ${t_shared} s with; over the simulator ${t_sim} s"
  echo "  prestats phase: ${p_plain} s without sharing, ${p_shared} s with, ${p_sim} s over the simulator"
  echo "  sampling period: $(sampling t_plain.out) s, $(sampling t_shared.out) s, $(sampling t_sim.out) s;" \
    "poststats: $(poststats t_plain.out) s, $(poststats t_shared.out) s, $(poststats t_sim.out) s"
  echo "  prestats with / without sharing: $(ratio "$p_shared" "$p_plain")x (goal: at most 0.6x)"
  echo "  shared -t 1 run / simulator tier: $(ratio "$t_shared" "$t_sim")x (goal: at most 1.5x; unshared: $(ratio "$t_plain" "$t_sim")x)"
}
pin=()
measure "spread over the processors"
core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//') || core=
pin=(taskset -c "$core")
if "${pin[@]}" true 2> /dev/null; then
  measure "on one processor (taskset -c $core)"
fi
pin=()

# plink's own cost: the Linux plink alone, a fresh connection a command
# against one through a holder's.
export HOME="$work/remote/client/home"
printf '%s' "$password" > "$work/pw"
plink_args=(-ssh -x -a -batch -pwfile "$work/pw" -l "$login" "$host")
time_commands() {
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq "$rounds"); do plink "$@" "${plink_args[@]}" " version " < /dev/null > /dev/null 2>&1; done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / rounds / 1000000 ))
}
fresh_ms=$(time_commands)
plink -share -N "${plink_args[@]}" < /dev/null > /dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do plink -shareexists "${plink_args[@]}" < /dev/null > /dev/null 2>&1 && break; sleep 0.1; done
shared_ms=$(time_commands -share)
shareexists_ms=$(time_commands -shareexists)

# Where a foreground command's time goes under Wine: each piece started
# $rounds times by one cmd's loop (one Wine start for them all), less the
# empty loop's time: the command interpreter that orvex starts for every
# foreground command, the simulator's plink.exe (its whole command), the
# bridge's plink.exe (a Wine process, the wrapper and the Linux plink)
# over the holder above and on a fresh connection, and the server's forced
# command alone (sshd's session start is the rest of the Linux plink's).
pw_windows=$(winpath "$work/pw")
win_args="-ssh -x -a -batch -pwfile $pw_windows -l $login $host version"
sim_plink="$(winpath "$build/simbin")\\plink.exe"
bridge_plink="$(winpath "$build/plinkbridge")\\plink.exe"
loop_ms() {
  local t0 t1
  t0=$(date +%s%N)
  ORVEX_PLINK_BRIDGE="$work/remote/client" "${pin[@]}" wine cmd /c \
    "for /L %i in (1,1,$rounds) do @$1 > NUL 2>&1" < /dev/null > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / rounds / 1000000 ))
}
server_ms() {
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq "$rounds"); do
    runuser -u "$login" -- env SSH_ORIGINAL_COMMAND=" version " "$work/remote/server/serve-controller.sh" \
      < /dev/null > /dev/null 2>&1
  done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / rounds / 1000000 ))
}
pieces() {
  local empty cmd_ms sim_ms shared_bridge_ms fresh_bridge_ms exists_bridge_ms forced_ms
  wineserver -k > /dev/null 2>&1 || true
  "${pin[@]}" wine cmd /c exit < /dev/null > /dev/null 2>&1
  empty=$(loop_ms "rem")
  cmd_ms=$(( $(loop_ms "cmd /c exit") - empty ))
  sim_ms=$(( $(loop_ms "$sim_plink $win_args") - empty ))
  shared_bridge_ms=$(( $(loop_ms "$bridge_plink -share $win_args") - empty ))
  fresh_bridge_ms=$(( $(loop_ms "$bridge_plink $win_args") - empty ))
  exists_bridge_ms=$(( $(loop_ms "$bridge_plink -shareexists ${win_args% version}") - empty ))
  forced_ms=$(server_ms)
  echo "A command's pieces, $rounds of each, $1: command interpreter ${cmd_ms} ms;" \
    "simulator's plink.exe ${sim_ms} ms; bridge over a shared connection ${shared_bridge_ms} ms," \
    "on a fresh one ${fresh_bridge_ms} ms, -shareexists ${exists_bridge_ms} ms; the server's forced command alone ${forced_ms} ms"
}
pin=()
pieces "spread"
pin=(taskset -c "$core")
if [ -n "$core" ] && "${pin[@]}" true 2> /dev/null; then
  pieces "on one processor"
fi
pin=()
kill "$holder" 2> /dev/null || true
wait "$holder" 2> /dev/null || true
echo "Linux plink alone, $rounds commands each: ${fresh_ms} ms a command on a fresh connection, ${shared_ms} ms over a shared one ($(ratio "$shared_ms" "$fresh_ms")x), -shareexists ${shareexists_ms} ms"
