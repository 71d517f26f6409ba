#!/usr/bin/env bash
# Installs what building and testing need on Debian (run as root); quick
# when everything is already there. Each test tier lists its own packages
# in scripts/packages/*.list (blank-separated names, # starts a comment).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=()
for list in "$root"/scripts/packages/*.list; do
  while read -r line; do
    line=${line%%#*}
    for p in $line; do packages+=("$p"); done
  done < "$list"
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
