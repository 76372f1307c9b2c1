#!/usr/bin/env bash
# Installs the Debian packages of the lists named on the command line (deps/<list>.txt:
# runtime, build, test, demo) that are not installed yet; without names, every list.
#   bash scripts/install-deps.sh runtime build demo
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/debian_packages.sh"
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
missing_packages "${wanted[@]}"
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
apt_install "${missing[@]}"
