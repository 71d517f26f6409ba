#!/usr/bin/env bash
# Benchmark, not a test: --ssh_share natively, build/native/orvex over the
# real plink (putty-tools) against a local OpenSSH server whose forced
# command runs the native simulator (tests/remote/sshd-start.sh --native):
# no Wine on either side. Side by side in rounds: a one-minute run (-t 1)
# without and with sharing; the prestats phase of each from the error log's
# BEGIN and END PRESTATS stamps (whole seconds) and the foreground commands
# of the report, the best round of each. Goal: prestats with sharing at
# most 0.35x without. Then plink's own cost a command, on a fresh connection
# and over a shared one.
#
#   bench/native_ssh_share.sh [ROUNDS, 3] [plink commands timed, 20]
#
# Needs root and scripts/packages/remote.list, like the tier's tests.
# Environment: ORVEX_BUILD_NATIVE (build tree; default build/native).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "${ORVEX_BUILD_NATIVE:-$root/build/native}" && pwd)
rounds=${1:-3}
commands=${2:-20}
login=orvexssh
password=Orvex-Pw1
host=bnshare1

[ "$(id -u)" -eq 0 ] || { echo "bench/native_ssh_share.sh: needs root (it starts sshd)" >&2; exit 1; }
for f in "$native/orvex" "$native/simbin/rsh"; do
  [ -x "$f" ] || { echo "bench/native_ssh_share.sh: no $f: build the native tree" >&2; exit 1; }
done
grep -q -- '--native' "$root/tests/remote/sshd-start.sh" ||
  { echo "bench/native_ssh_share.sh: tests/remote/sshd-start.sh has no --native server" >&2; exit 1; }

work=$(mktemp -d /tmp/orvex-bench-nshare-XXXXXX)
holder=
finish() {
  [ -z "$holder" ] || kill "$holder" 2> /dev/null || true
  "$root/tests/remote/sshd-stop.sh" "$work/remote" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
chmod 755 "$work"

fresh_controller() {
  rm -rf "$work/controllers"
  mkdir -p "$work/controllers"
  cp -r "$root/demo/controllers/filer1" "$work/controllers/$host"
  rm -rf "$work/controllers/$host/state"
  chmod -R a+rwX "$work/controllers"
}
fresh_controller
"$root/tests/remote/sshd-start.sh" --scratch "$work/remote" --host "$host" \
  --controllers "$work/controllers" --simbin "$native/simbin" --native \
  --account "$login:$password" --time-scale 0.01 > /dev/null
# The real plink with the server's client home, first on the PATH.
client_path="$work/remote/client/bin:/usr/bin:/bin"
mkdir -p "$work/tmp"
cd "$work"

# Wall seconds of one run; its report in $1.out.
run() {
  local name=$1
  shift
  fresh_controller
  local t0 t1
  t0=$(date +%s.%N)
  env PATH="$client_path" TMPDIR="$work/tmp" "${pin[@]}" "$native/orvex" -f "$host" -l "$login" \
    -S "pw:$password" -F "$@" > "$name.out" 2> "$name.err" ||
    { echo "$name run failed; see $work/$name.err" >&2; cat "$name.err" >&2; exit 1; }
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }'
}
prestats() {
  awk -v from="=== BEGIN PRESTATS FOR ITERATION 1 AT" -v to="=== END PRESTATS FOR ITERATION 1 AT" '
    function seconds(line,   t) {
      match(line, /[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/)
      split(substr(line, RSTART, 8), t, ":")
      return t[1] * 3600 + t[2] * 60 + t[3]
    }
    index($0, from) { sub(/.* AT /, ""); begin = seconds($0) }
    index($0, to) { sub(/.* AT /, ""); end = seconds($0) }
    END { d = end - begin; if (d < 0) d += 86400; print d }' "$1"
}
foreground() { grep -c '^EXE-TIME of: ' "$1" || true; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
least() { printf '%s\n' "$@" | sort -g | head -n 1; }

measure() {
  local way=$1 plain=() shared=() p_plain=() p_shared=()
  for _ in $(seq "$rounds"); do
    plain+=("$(run plain -t 1)"); p_plain+=("$(prestats plain.out)")
    shared+=("$(run shared -t 1 --ssh_share)"); p_shared+=("$(prestats shared.out)")
    grep -q "sharing one SSH connection" shared.out || echo "WARNING: the shared run did not share" >&2
    if grep -q "connect one by one" shared.out; then
      echo "WARNING: sharing stopped part way: $(grep -h 'connect one by one' shared.out)" >&2
    fi
  done
  local best_plain best_shared
  best_plain=$(least "${p_plain[@]}"); best_shared=$(least "${p_shared[@]}")
  echo "$way, $rounds rounds, $(foreground plain.out) EXE-TIME lines a report:"
  echo "  -t 1 run: ${plain[*]} s without sharing; ${shared[*]} s with"
  echo "  prestats phase: ${p_plain[*]} s without sharing; ${p_shared[*]} s with"
  echo "  prestats with / without sharing, best rounds: $(ratio "$best_shared" "$best_plain")x (goal: at most 0.35x)"
}
pin=()
measure "spread over the processors"
core=$(taskset -pc $$ 2> /dev/null | sed 's/.*: //' | tr ',' '\n' | tail -n 1 | sed 's/.*-//') || core=
if [ -n "$core" ] && taskset -c "$core" true 2> /dev/null; then
  pin=(taskset -c "$core")
  measure "on one processor (taskset -c $core)"
fi
pin=()

# plink alone: a fresh connection a command against one through a holder's.
export HOME="$work/remote/client/home"
printf '%s' "$password" > "$work/pw"
chmod 600 "$work/pw"
plink_args=(-ssh -x -a -batch -pwfile "$work/pw" -l "$login" "$host")
time_commands() {
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq "$commands"); do plink "$@" "${plink_args[@]}" " version " < /dev/null > /dev/null 2>&1; done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / commands / 1000000 ))
}
server_ms() {
  local t0 t1
  t0=$(date +%s%N)
  for _ in $(seq "$commands"); do
    runuser -u "$login" -- env SSH_ORIGINAL_COMMAND=" version " "$work/remote/server/serve-controller.sh" \
      < /dev/null > /dev/null 2>&1
  done
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / commands / 1000000 ))
}
fresh_ms=$(time_commands)
plink -share -N "${plink_args[@]}" < /dev/null > /dev/null 2>&1 &
holder=$!
for _ in $(seq 50); do plink -shareexists "${plink_args[@]}" < /dev/null > /dev/null 2>&1 && break; sleep 0.1; done
shared_ms=$(time_commands -share)
forced_ms=$(server_ms)
echo "plink alone, $commands commands each: ${fresh_ms} ms a command on a fresh connection," \
  "${shared_ms} ms over a shared one ($(ratio "$shared_ms" "$fresh_ms")x); the server's forced command alone ${forced_ms} ms"
