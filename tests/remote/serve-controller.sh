#!/usr/bin/env bash
# sshd's forced command: hands the remote command to the controller
# simulator, which answers as the controller named in serve.env.
# sshd names this script by its absolute path (ForceCommand): no process
# started on every session for its folder.
here=${0%/*}
. "$here/serve.env"
export HOME=$SERVER_HOME WINEPREFIX=$SERVER_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export ORVEX_CTLSIM_ROOT ORVEX_CTLSIM_TIME_SCALE
# The session's process group, listed while the command runs, for
# sshd-stop.sh: a session outlives its client when the command never ends.
read -r -a stat < /proc/$$/stat
session=$here/sessions/${stat[4]}
: > "$session"
if [ "${SERVER_NATIVE-0}" = 1 ]; then
  "$SIMBIN/rsh" "$CONTROLLER" -n "${SSH_ORIGINAL_COMMAND-}"
else
  wine "$SIMBIN/rsh.exe" "$CONTROLLER" -n "${SSH_ORIGINAL_COMMAND-}"
fi
status=$?
rm -f "$session"
# Every command with its status, for a test that has to say what went wrong.
printf '%s %s\n' "$status" "${SSH_ORIGINAL_COMMAND-}" >> "$here/commands.log"
exit $status
