#!/usr/bin/env bash
# Takes the screenshot of VmFlashInstall's install prompt as it appears on an X display, into
# docs/screenshots/flash-install-prompt.png: a private X server (Xvfb) with a window manager
# (openbox) for the frame, a fresh prefix without Flash Player, flash-host calling IsSupported,
# and xshot saving the window and pressing Escape. Run after a build (build/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/wait.sh"
bin=$root/build/bin
out=${1:-$root/docs/screenshots/flash-install-prompt.png}
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
wait_for_line "$work/display" '^[0-9]' 30
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

export SKYRAMP_PREFIX=$work/prefix
unset SKYRAMP_DIALOG
"$bin/flash-host" check >/dev/null &
host=$!
"$bin/xshot" Warning "$out" --frame --key Escape
wait "$host"
echo "saved $out"
