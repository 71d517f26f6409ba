#!/usr/bin/env bash
# One job of the plink.exe bridge (tools/plinkbridge/job.h has the files):
# runs the real plink with the bridge's arguments, its streams into the
# job's files, in the client home next to this script, and ends plink as
# soon as the bridge is gone.
set -u
job=$1
# The bridge names this script by its absolute path; no process is started
# for what bash can do itself, a command's start waits for each.
here=${0%/*}
export PATH=/usr/bin:/bin:$PATH
export HOME=$here/home
# Debian's putty-tools: the plink the tests look for.
plink=/usr/bin/plink

args=()
while IFS= read -r -d '' arg; do args+=("$arg"); done < "$job/args"
: > "$job/out"
: > "$job/err"

"$plink" "${args[@]}" < /dev/null > "$job/out" 2> "$job/err" &
plink_pid=$!
# Wine deletes "alive" when the bridge ends, however it ends.
(
  while [ -e "$job/alive" ] && kill -0 "$plink_pid" 2> /dev/null; do sleep 0.1; done
  [ -e "$job/alive" ] || kill -TERM "$plink_pid" 2> /dev/null
) &
watcher=$!
# One write each, with a line end: the bridge reads a file without one again.
echo "$$" > "$job/started"

wait "$plink_pid"
status=$?
kill "$watcher" 2> /dev/null
wait "$watcher" 2> /dev/null
if [ -e "$job/alive" ]; then
  echo "$status" > "$job/status"
else
  rm -rf "$job"
fi
