#!/usr/bin/env bash
# The native simulator answers as the Windows one: every case runs through
# both (the Windows one under Wine, in a prefix of its own) from the same
# folder with the same arguments and must give the same standard output and
# standard error (CR LF read as LF) and the same exit status; plink -V names
# each its own system.
# Usage: parity_test.sh NATIVE_SIMBIN WINDOWS_BUILD_DIR SOURCE_DIR
set -uo pipefail
native_bin=$1
windows_build=$2
source_dir=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/ctlsim-parity.XXXXXX")
prefix="$windows_build/wineprefix-ctlsim-parity-$$"
"$source_dir/scripts/wine-prefix.sh" "$prefix" "$windows_build/wineprefix" > /dev/null
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
finish() {
  wineserver -k 2> /dev/null
  wineserver -w 2> /dev/null
  if [ "$failures" -eq 0 ]; then
    rm -rf "$work" "$prefix" "$prefix.lock"
  else
    echo "kept for inspection: $work $prefix"
  fi
}
trap finish EXIT

root=$work/controllers
mkdir -p "$root"
cp -r "$source_dir/demo/controllers/filer1" "$root/filer1"
# A controller with passwords, a key, faults and counts of its own.
c2=$root/c2
mkdir -p "$c2/faults" "$c2/answers"
printf 'root\nadmin s3cret with blanks\n' > "$c2/users"
printf 'ssh-rsa AAAAparity orvex@test\n' > "$c2/key"
printf 'priv\n' > "$c2/help_style"
printf '/vol/vol1/lun0\n/vol/vol2/db_lun\n' > "$c2/luns"
printf '2\n' > "$c2/vif_stat_rounds"
printf '3 sysconfig -r\n' > "$c2/faults/huge"
printf 'Welcome\r\nto c2\r\n' > "$c2/faults/greeting"
printf 'Quendal Release 8.0.1\r\n' > "$c2/answers/version"
printf '%s\n' '1k' > "$c2/stats_dump_size"
mkdir -p "$root/2001_db8__5"
printf 's3cret with blanks\r\nsecond line\n' > "$work/pw.txt"
printf 'ssh-rsa AAAAparity orvex@test\n' > "$work/good.ppk"
printf 'ssh-rsa AAAAother other@test\n' > "$work/other.ppk"

# Only the simulator's own settings reach either side.
run_side() {
  local side=$1 out=$2
  shift 2
  local settings=() client
  while [ "$1" != "--" ]; do settings+=("$1"); shift; done
  shift
  client=$1
  shift
  local program=("$native_bin/$client")
  [ "$side" = windows ] && program=(wine "$windows_build/simbin/$client.exe")
  (cd "$work" && env ORVEX_CTLSIM_ROOT="$root" ${settings[@]+"${settings[@]}"} \
     "${program[@]}" "$@" < /dev/null > "$out.out" 2> "$out.err")
  echo $? > "$out.rc"
  perl -pi -e 's/\r\n/\n/g' "$out.out" "$out.err"
  # plink -V names the system it was built for: the one line that differs.
  local system=Unix
  [ "$side" = windows ] && system=Windows
  perl -pi -e "s/^Build platform: 64-bit x86 $system\$/Build platform: 64-bit x86 SYSTEM/" "$out.out"
}

# check NAME [SETTING=VALUE...] -- CLIENT ARGS...
check() {
  local name=$1
  shift
  run_side native "$work/n" "$@"
  run_side windows "$work/w" "$@"
  local part
  for part in rc out err; do
    if ! cmp -s "$work/n.$part" "$work/w.$part"; then
      echo "FAIL $name: $part differs (native, then Windows)"
      diff "$work/n.$part" "$work/w.$part" | head -20
      failures=$((failures + 1))
      return
    fi
  done
  echo "ok   $name"
}

fast=ORVEX_CTLSIM_TIME_SCALE=0.001
check version                  -- rsh filer1 -l root -n "version"
check wrapped_help             -- rsh filer1 -l root -n "priv set -q diag ; help ; rc_toggle_basic"
check command_in_several_words -- rsh filer1 -n priv set -q diag ";" help
check priv_help_style          -- rsh c2 -n help
check greeting_and_answer_file -- rsh c2 -n version
check ls_on_standard_error     -- rsh filer1 -n "ls /etc/log"
check ls_of_a_missing_folder   -- rsh filer1 -n "ls /nothere"
check rdfile                   -- rsh filer1 -n "rdfile /etc/hosts"
check rdfile_climbing_out      -- rsh filer1 -n "rdfile /etc/../../users"
check rdfile_with_a_backslash  -- rsh filer1 -n 'rdfile /etc\hosts'
check ls_of_an_empty_root      -- rsh c2 -n "ls /"
check tanvel_run               -- rsh filer1 -n "tanvel run tv1 rdfile /etc/hosts"
check generic_answer           -- rsh filer1 -n "df -k; options nfs"
check metacharacters           -- rsh filer1 -n 'echo a&b|c>d "q" %PATH% $(x)'
check mem_stats                -- rsh filer1 -n "mem_stats -b"
check disks                    -- rsh c2 -n "sysconfig -r; disk_list"
check huge_answer              -- rsh c2 -n "sysconfig -r"
check sysstat_rows $fast       -- rsh filer1 -n "sysstat -c 3 1"
check sysstat_summary $fast    -- rsh filer1 -n "sysstat -s -c 2 -x 1"
check sysstat_per_cpu $fast    -- rsh filer1 -n "sysstat -M -c 2 1"
check stats_show $fast         -- rsh filer1 -n "stats show -n 2 -i 1 processor disk"
check stats_show_unknown       -- rsh filer1 -n "stats show nosuch"
check lun_stats_rows $fast     -- rsh c2 -n "lun stats -o -c 2 -i 1"
check lun_stats_unknown        -- rsh c2 -n "lun stats /vol/none"
check vif_stat_rounds $fast    -- rsh c2 -n "vif stat vif1 1"
check vif_stat_unknown         -- rsh filer1 -n "vif stat nosuch"
check stateful_errors          -- rsh c2 -n "stats stop -I none; statit -e; prof off; trace stop"
check load_factor $fast        -- rsh c2 -n "sysstat -c 1 1"
check ipv6_host                -- rsh 2001:db8::5 -n "version"
check unknown_host             -- rsh nohost -l root -n version
check refused_login            -- rsh c2 -l nobody -n version
check rsh_password_in_login    -- rsh c2 -l "admin:s3cret with blanks" -n version
check rsh_usage                -- rsh filer1
check plink_release            -- plink -V
check plink_old_release ORVEX_CTLSIM_PLINK_RELEASE=0.76 -- plink -V
check plink_pwfile             -- plink -ssh -x -a -batch -pwfile pw.txt -l admin c2 "version"
check plink_pw                 -- plink -ssh -x -a -batch -pw "s3cret with blanks" -l admin c2 version
check plink_wrong_password     -- plink -ssh -x -a -batch -pw wrong -l admin c2 version
check plink_missing_pwfile     -- plink -ssh -x -a -batch -pwfile none.txt -l admin c2 version
check plink_pwfile_too_old ORVEX_CTLSIM_PLINK_RELEASE=0.76 -- plink -ssh -batch -pwfile pw.txt -l admin c2 version
check plink_key                -- plink -ssh -x -a -batch -i good.ppk -l admin c2 version
check plink_other_key          -- plink -ssh -x -a -batch -i other.ppk -l admin c2 version
check plink_user_at_host       -- plink -ssh -batch admin@c2 -pw x version
check plink_unknown_host       -- plink -ssh -x -a -batch -l root nohost version
check plink_share              -- plink -ssh -x -a -batch -share -l root filer1 "version"
check plink_shareexists        -- plink -shareexists -ssh -l root filer1
check plink_unknown_option     -- plink -ssh -Z -l root filer1 version
check plink_no_command         -- plink -ssh -batch -l root filer1
check plink_usage              -- plink -ssh

[ "$failures" -eq 0 ] || { echo "$failures case(s) differ"; exit 1; }
echo "native and Windows simulators agree"
