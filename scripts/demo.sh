#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the demo.
# For now the demo shows the embedded simulated board through the BIOS item layer with
# skyramp-bios: it lists the board, sets the level item and shows its new value. It works in
# a temporary prefix, so the user's own prefix (and its item values) stays untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
echo "Build done: the programs are in build/bin."

demo_prefix=$(mktemp -d "${TMPDIR:-/tmp}/skyramp-demo.XXXXXX")
trap 'rm -rf "$demo_prefix"' EXIT
export SKYRAMP_PREFIX=$demo_prefix
export PATH="$root/build/bin:$PATH"

heading() { printf '\n==== %s\n' "$*"; }
run() {
  printf '$ %s\n' "$*"
  "$@"
}

heading "The embedded simulated board, listed through the BIOS item layer"
echo "(a temporary prefix: $demo_prefix)"
run skyramp-bios list

heading "Setting the level item (group 15, id 0x0F080001) to its highest level, 2"
run skyramp-bios set 0x0F080001 2
run skyramp-bios get 0x0F080001
echo "The value is kept in the prefix:"
run cat "$demo_prefix/state/vmacpi-default.values"

heading "A value that is not one of the level item's positions is refused"
status=0
run skyramp-bios set 0x0F080001 3 || status=$?
echo "(exit status $status)"
run skyramp-bios get 0x0F080001
