#!/usr/bin/env bash
# Installs the Debian packages of the lists named on the command line (deps/<list>.txt:
# runtime, build, test, demo) that are not installed yet; without names, every list.
#   bash scripts/install-deps.sh runtime build demo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
files=()
if [ $# -eq 0 ]; then
  files=("$root"/deps/*.txt)
else
  for list in "$@"; do
    [ -f "$root/deps/$list.txt" ] || {
      echo "install-deps.sh: no list deps/$list.txt (lists: $(cd "$root/deps" && ls *.txt | sed 's/\.txt$//' | tr '\n' ' '))" >&2
      exit 2
    }
    files+=("$root/deps/$list.txt")
  done
fi
mapfile -t wanted < <(cat "${files[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
