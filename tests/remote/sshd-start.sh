#!/usr/bin/env bash
# Starts a private OpenSSH server on 127.0.0.1 at a free port whose forced
# command answers as one simulated controller, and a client home for the
# real plink that reaches it under the controller's name. Run as root.
#
#   sshd-start.sh --scratch DIR --host NAME --controllers DIR --simbin DIR
#                 (--server-wine DIR | --native) --account LOGIN:PASSWORD
#                 [--account ...] [--time-scale X] [--no-host-key]
#                 [--owner-pid PID] [--max-sessions N]
#
# --native: the simulator in --simbin is the native one, run without Wine,
# and the client folder's bin/plink is the real plink with the client home.
#
# The first account is a real local account (made when missing); further
# ones share its uid. Keys: DIR/keys/id.ppk and "DIR/keys/key folder/id.ppk",
# both authorised. Prints the port. sshd-stop.sh DIR ends it all; so does
# the end of --owner-pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scratch= host= controllers= simbin= server_wine= time_scale=1 seed=1 owner= max_sessions=100 native=0
accounts=()
while [ $# -gt 0 ]; do
  case $1 in
    --scratch) scratch=$2; shift 2 ;;
    --host) host=$2; shift 2 ;;
    --controllers) controllers=$2; shift 2 ;;
    --simbin) simbin=$2; shift 2 ;;
    --server-wine) server_wine=$2; shift 2 ;;
    --native) native=1; shift ;;
    --account) accounts+=("$2"); shift 2 ;;
    --time-scale) time_scale=$2; shift 2 ;;
    --no-host-key) seed=0; shift ;;
    --owner-pid) owner=$2; shift 2 ;;
    --max-sessions) max_sessions=$2; shift 2 ;;
    *) echo "sshd-start.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
fail() { echo "sshd-start.sh: $*" >&2; exit 1; }
[ -n "$scratch" ] && [ -n "$host" ] && [ -n "$controllers" ] && [ -n "$simbin" ] &&
  { [ -n "$server_wine" ] || [ "$native" -eq 1 ]; } && [ ${#accounts[@]} -gt 0 ] || fail "missing arguments"
[ "$(id -u)" -eq 0 ] || fail "must run as root (it makes a local account and runs sshd)"
case $scratch in *[[:space:]\"\']*) fail "the scratch folder must hold no blanks: $scratch" ;; esac
tools=(/usr/sbin/sshd plink puttygen ssh-keygen nc)
[ "$native" -eq 1 ] || tools+=(wine)
for tool in "${tools[@]}"; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/packages/remote.list)"
done

# --- accounts, shared by every server on the host: one lock, fixed passwords
login_of() { printf '%s' "${1%%:*}"; }
primary=$(login_of "${accounts[0]}")
(
  flock 9
  if ! getent passwd "$primary" > /dev/null; then
    useradd -m -s /bin/sh "$primary"
  fi
  uid=$(id -u "$primary"); gid=$(id -g "$primary")
  home=$(getent passwd "$primary" | cut -d: -f6)
  for entry in "${accounts[@]:1}"; do
    login=$(login_of "$entry")
    getent passwd "$login" > /dev/null ||
      useradd --badname -o -u "$uid" -g "$gid" -M -d "$home" -s /bin/sh "$login"
  done
  printf '%s\n' "${accounts[@]}" | chpasswd
) 9> /tmp/orvex-remote-accounts.lock

# --- the account reaches the simulator, the controllers and its own prefix
# through the folders above them, which must let others search them (a
# clone below a private mktemp folder does not): search only, no reading.
let_account_through() {
  local dir
  dir=$(cd "$1" && pwd)
  while [ "$dir" != / ]; do
    chmod o+x "$dir"
    dir=$(dirname "$dir")
  done
}
places=("$controllers" "$simbin" "$(dirname "$scratch")")
mkdir -p "$(dirname "$scratch")"
if [ "$native" -eq 0 ]; then
  mkdir -p "$(dirname "$server_wine")"
  places+=("$(dirname "$server_wine")")
fi
for place in "${places[@]}"; do
  let_account_through "$place"
done

# --- the server side's Wine prefix, owned by the account, made once
prefix=$server_wine/prefix
[ "$native" -eq 1 ] || (
  flock 9
  if [ ! -f "$server_wine/.ready" ]; then
    rm -rf "$server_wine"
    mkdir -p "$server_wine"
    chown "$primary:" "$server_wine"
    runuser -u "$primary" -- env HOME="$server_wine" WINEPREFIX="$prefix" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i > /dev/null 2>&1 || true
    runuser -u "$primary" -- env HOME="$server_wine" WINEPREFIX="$prefix" wineserver -w || true
    [ -d "$prefix/drive_c/windows" ] || fail "wineboot failed for $prefix"
    # A first program start finishes the prefix's first-use work here,
    # before any session of any server meets it.
    runuser -u "$primary" -- env HOME="$server_wine" WINEPREFIX="$prefix" WINEDEBUG=-all \
      WINEDLLOVERRIDES="mscoree,mshtml=" wine cmd /c exit > /dev/null 2>&1 || true
    runuser -u "$primary" -- env HOME="$server_wine" WINEPREFIX="$prefix" wineserver -w || true
    touch "$server_wine/.ready"
  fi
) 9> "$server_wine.lock"

# --- scratch: server and client folders
rm -rf "$scratch"
mkdir -p "$scratch/server" "$scratch/client/home/.putty/sessions" "$scratch/client/jobs" \
  "$scratch/keys/key folder" /run/sshd
mkdir -p "$scratch/server/sessions"
chmod 755 "$scratch" "$scratch/server" "$scratch/keys"
chmod 1777 "$scratch/server/sessions"
: > "$scratch/server/commands.log"
chmod 666 "$scratch/server/commands.log"
cp "$here/serve-controller.sh" "$scratch/server/"
cp "$here/plink-wrapper.sh" "$scratch/client/"
if [ "$native" -eq 1 ]; then
  mkdir -p "$scratch/client/bin"
  cp "$here/plink-home.sh" "$scratch/client/bin/plink"
fi
# The simulator keeps its state in the controller folders, as the account.
chmod -R a+rwX "$controllers"
ssh-keygen -q -t ed25519 -N '' -C "$host" -f "$scratch/server/host_ed25519_key"
puttygen -q -t ed25519 -o "$scratch/keys/id.ppk" --new-passphrase /dev/null
cp "$scratch/keys/id.ppk" "$scratch/keys/key folder/id.ppk"
puttygen "$scratch/keys/id.ppk" -O public-openssh -o "$scratch/server/authorized_keys"
chmod 644 "$scratch/server/authorized_keys"
{
  printf 'SERVER_HOME=%q\nSERVER_PREFIX=%q\n' "$server_wine" "$prefix"
  printf 'ORVEX_CTLSIM_ROOT=%q\nORVEX_CTLSIM_TIME_SCALE=%q\n' "$controllers" "$time_scale"
  printf 'SIMBIN=%q\nCONTROLLER=%q\nSERVER_NATIVE=%q\n' "$simbin" "$host" "$native"
} > "$scratch/server/serve.env"
chmod 644 "$scratch/server/serve.env"

write_config() {
  cat > "$scratch/server/sshd_config" << CONF
ListenAddress 127.0.0.1
Port $1
HostKey $scratch/server/host_ed25519_key
PidFile $scratch/server/sshd.pid
AuthorizedKeysFile $scratch/server/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication yes
PermitEmptyPasswords no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin no
ForceCommand $scratch/server/serve-controller.sh
PermitTTY no
X11Forwarding no
AllowTcpForwarding no
AllowAgentForwarding no
PrintMotd no
PrintLastLog no
UseDNS no
MaxStartups 200
MaxSessions $max_sessions
LogLevel VERBOSE
CONF
}

# --- a Wine process of the account for the server's lifetime: every
# session's simulator then starts in about 0.2 s instead of 2.5 s, and no
# session meets a wineserver on its way out.
if [ "$native" -eq 0 ]; then
  wine_env=(env HOME="$server_wine" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
  setsid bash -c 'sleep infinity | exec "$@" wine cmd' keeper \
    runuser -u "$primary" -- "${wine_env[@]}" < /dev/null > /dev/null 2>&1 &
  echo $! > "$scratch/server/wine-keeper.pgid"
  runuser -u "$primary" -- "${wine_env[@]}" wine cmd /c exit > /dev/null 2>&1 ||
    fail "Wine does not start for $primary in $prefix"
fi

# --- a free port: sshd ends at once when its port is taken
port=
for attempt in $(seq 1 20); do
  candidate=$((20000 + RANDOM % 40000))
  write_config "$candidate"
  : > "$scratch/server/sshd.log"
  setsid /usr/sbin/sshd -D -f "$scratch/server/sshd_config" -E "$scratch/server/sshd.log" \
    < /dev/null > /dev/null 2>&1 &
  sshd_pid=$!
  for i in $(seq 1 100); do
    grep -q "Server listening on 127.0.0.1 port $candidate" "$scratch/server/sshd.log" && break
    kill -0 "$sshd_pid" 2> /dev/null || break
    sleep 0.05
  done
  if kill -0 "$sshd_pid" 2> /dev/null && grep -q "Server listening" "$scratch/server/sshd.log"; then
    port=$candidate
    break
  fi
  kill "$sshd_pid" 2> /dev/null || true
  wait "$sshd_pid" 2> /dev/null || true
done
[ -n "$port" ] || fail "sshd did not start: $(cat "$scratch/server/sshd.log")"
echo "$sshd_pid" > "$scratch/server/sshd.main"
echo "$port" > "$scratch/port"

# --- the client: the controller's name is a saved session that reaches
# the server through a local proxy (plink's -ssh resets a session's port)
cat > "$scratch/client/home/.putty/sessions/$host" << SESSION
HostName=$host
PortNumber=22
Protocol=ssh
ProxyMethod=5
ProxyTelnetCommand=nc 127.0.0.1 $port
SESSION
if [ "$seed" -eq 1 ]; then
  # Accept the host key once, as an operator would; the login then fails
  # for want of a password, before any command runs.
  echo y | HOME=$scratch/client/home timeout 30 setsid -w plink -ssh -x -a -l "$primary" "$host" " version " \
    > /dev/null 2>&1 || true
  grep -q "@22:$host " "$scratch/client/home/.putty/sshhostkeys" 2> /dev/null ||
    fail "could not seed the host key of $host"
fi

if [ -n "$owner" ]; then
  # Nothing outlives a test that died without stopping its server.
  setsid bash -c 'while kill -0 "$1" 2> /dev/null; do sleep 1; done; exec "$2" "$3"' \
    watchdog "$owner" "$here/sshd-stop.sh" "$scratch" < /dev/null > /dev/null 2>&1 &
  echo $! > "$scratch/server/watchdog.pid"
fi
echo "$port"
