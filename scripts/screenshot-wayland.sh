#!/usr/bin/env bash
# The overlay under a Wayland compositor, for docs/screenshots/overlay-sway.png: a private sway
# (headless backend, pixman renderer, 1280x800 on a dark blue background) with no X server,
# skyramp on the embedded simulated board in a temporary prefix, level 1 set with skyramp-ctl
# over the window bus, and the screen taken with grim during the hold. sway will not run as
# root; as root it runs as the user nobody. Expects a build in build/ (scripts/test.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bin=$root/build/bin
out=${1:-$root/docs/screenshots/overlay-sway.png}
source scripts/lib/session.sh
session_begin skyramp-wayland

export SKYRAMP_PREFIX=$work/prefix SKYRAMP_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
export SKYRAMP_MESSAGEBOX=stderr
unset DISPLAY SKYRAMP_WINDOW_SYSTEM
mkdir -p "$SKYRAMP_PREFIX" "$XDG_DATA_HOME" "$work/sway"
mkdir -m 700 "$SKYRAMP_RUNTIME_DIR"
chmod 755 "$work"
printf 'output * resolution 1280x800\noutput * bg #1d3557 solid_color\nxwayland disable\n' \
  >"$work/sway/config"
chmod 644 "$work/sway/config"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$work/sway"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
chmod 700 "$work/sway"
"${as_user[@]}" env -u WAYLAND_DISPLAY HOME="$work/sway" XDG_RUNTIME_DIR="$work/sway" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$work/sway/config" >"$work/sway.log" 2>&1 &
pids+=($!)
sway_socket() {
  socket=$(find "$work/sway" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
  [ -n "$socket" ]
}
wait_until 30 sway_socket || { echo "sway did not start:" >&2; cat "$work/sway.log" >&2; exit 1; }
export WAYLAND_DISPLAY=$socket

"$bin/skyramp" >"$work/skyramp.log" 2>&1 &
pids+=($!)
wait_for_line "$work/skyramp.log" 'KeyTap32' 20
wait_until 30 "$bin/skyramp-ctl" set-level 1
sleep 1  # within the 3 s hold
mkdir -p "$(dirname "$out")"
grim "$out"
"$bin/skyramp-ctl" close || true
echo "Saved $out"
