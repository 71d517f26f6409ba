#!/usr/bin/env bash
# Ends what sshd-start.sh started for a scratch folder ($1): the server,
# every session below it (the simulator's processes included), the
# server's Wine keeper and the watchdog; and any plink still running from
# that folder's client home.
set -u
scratch=$1
server=$scratch/server

descendants() {
  local pid child
  for pid in "$@"; do
    for child in $(cat /proc/"$pid"/task/*/children 2> /dev/null); do
      echo "$child"
      descendants "$child"
    done
  done
}

if [ -f "$server/sshd.main" ]; then
  main=$(cat "$server/sshd.main")
  if kill -0 "$main" 2> /dev/null; then
    tree=$(descendants "$main")
    kill -TERM "$main" 2> /dev/null
    [ -n "$tree" ] && kill -KILL $tree 2> /dev/null
  fi
fi
for session in "$server"/sessions/*; do
  [ -e "$session" ] || continue
  leader=${session##*/}
  # Only a group still led by this server's forced command.
  tr '\0' ' ' < /proc/"$leader"/cmdline 2> /dev/null | grep -qF "$server/serve-controller.sh" &&
    kill -KILL -- -"$leader" 2> /dev/null
  rm -f "$session"
done
if [ -f "$server/wine-keeper.pgid" ]; then
  kill -TERM -- -"$(cat "$server/wine-keeper.pgid")" 2> /dev/null
  rm -f "$server/wine-keeper.pgid"
fi
home=$scratch/client/home
for environ in /proc/[0-9]*/environ; do
  pid=${environ#/proc/}; pid=${pid%/environ}
  [ /proc/"$pid"/exe -ef /usr/bin/plink ] 2> /dev/null || continue
  tr '\0' '\n' < "$environ" 2> /dev/null | grep -qx "HOME=$home" && kill -KILL "$pid" 2> /dev/null
done
if [ -f "$server/watchdog.pid" ]; then
  watchdog=$(cat "$server/watchdog.pid")
  rm -f "$server/watchdog.pid"
  [ "$watchdog" != "$$" ] && kill "$watchdog" 2> /dev/null
fi
exit 0
