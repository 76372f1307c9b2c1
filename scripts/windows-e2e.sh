#!/usr/bin/env bash
# The end-to-end runs of the Windows build under Wine, each on the simulated board with the
# overlay read back from the screen:
#   1. Skyramp.exe with skyramp-ctl.exe as the companion program sending UM_COMPANION (99, 2):
#      the board's value and the overlay, then the fade-out back to the background;
#   2. vmsyssvr.exe with Skyramp.exe registered, the level changed from outside with
#      skyramp-bios.exe (scripts/lib/windows-e2e-service.sh);
#   3. casesim.exe serving the simulated case controller, Skyramp.exe on the case path, the case
#      switch pressed (scripts/lib/windows-e2e-casesim.sh);
#   4. toast mode: Wine saying Windows 10, so that Skyramp.exe sees version 6.2 and shows the
#      level as a toast, not the overlay (scripts/lib/windows-e2e-toast.sh).
# The runs before the last have Wine say Windows 7 (scripts/lib/windows-session.sh), whatever
# its version says by default.
#   bash scripts/windows-e2e.sh [--with-tests] [BUILD]
# BUILD is build-win32, or build-win64 where the machine does not run 32-bit programs (as
# scripts/test-windows.sh builds them); --with-tests first runs the Windows build's own tests
# labelled e2e (ctest -L e2e) in the same session.
# Run from scripts/test-windows.sh it uses that script's X server and Wine prefix
# (SKYRAMP_WINDOWS_SCREEN); alone (as scripts/soak-e2e.sh runs it) it starts its own.
# Every wait is for an event (a line a program writes, the screen showing the overlay or the
# background) within a deadline in seconds; each screen sample is one process reading every
# point of the framebuffer file at once (scripts/lib/xwd_points.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/wait.sh
source scripts/lib/xvfb_screen.sh
source scripts/lib/windows-arch.sh
source scripts/lib/windows-session.sh
with_tests=0
if [ "${1:-}" = --with-tests ]; then
  with_tests=1
  shift
fi
windows_arch
build=${1:-$([ "$windows_arch" = i686 ] && echo build-win32 || echo build-win64)}
build=$(cd "$build" && pwd)
bin=$build/bin
[ -e "$bin/Skyramp.exe" ] || { echo "windows-e2e.sh: no Skyramp.exe in $bin: build first (scripts/test-windows.sh)"; exit 1; }
if [ -z "${SKYRAMP_WINDOWS_SCREEN:-}" ]; then
  windows_session_begin "$windows_arch"
fi
screen=$SKYRAMP_WINDOWS_SCREEN
# The logs of this run's programs, kept when a run fails (the path is printed).
work=$(mktemp -d "${TMPDIR:-/tmp}/skyramp-windows-e2e.XXXXXX")
start=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(($(date +%s) - start))"; }
finish() {
  local status=$?
  [ -z "${skyramp_pid:-}" ] || stop_skyramp >/dev/null 2>&1 || true
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "windows-e2e.sh: failed; the programs' output is in $work"
  fi
  windows_session_end
}
trap finish EXIT

skyramp_pid=
# The overlay (268 x 268) lies in the middle of the screen; the pointer sits at its centre.
overlay_points=$(overlay_grid 512 384 100 25)
# Every wait of the runs below is for an event (a line of a program, the screen showing the
# overlay or the background), each within this many seconds: enough for a machine busy with
# other builds, and never waited out when the event comes.
limit=60
# wait_for_log FILE PATTERN: waits for a line of a program's log, and shows the log when none
# came.
wait_for_log() {
  wait_for_line "$1" "$2" "$limit" || { tr -d '\r' <"$1"; return 1; }
}
# watch_display LOG LEVEL BACKGROUND: starts watching the screen for the picture of LEVEL before
# the request that shows it. The Wine program that makes the request may take seconds to end
# on a busy machine, longer than the display lasts; a watch started only after it ended could
# find the display over.
watch_display() {
  local log=$1 level=$2 background=$3
  watch_output=$(mktemp "$work/watch.XXXXXX")
  # shellcheck disable=SC2086 # the points are words
  xwd_points "$screen" shown "$background" "$limit" "$log" "Skyramp: level $level shown" \
    -- $overlay_points >"$watch_output" &
  watch_pid=$!
}
# check_display LOG LEVEL WHAT: Skyramp says it shows LEVEL, and the watch that watch_display
# started saw most of the middle of the screen change from the background.
check_display() {
  local log=$1 level=$2 what=$3 shown=0
  wait_for_log "$log" "Skyramp: showing level $level"
  wait "$watch_pid" && shown=1
  changed=$(cat "$watch_output")
  echo "overlay $what: ${changed:-0} of 81 points of the middle differ from the background"
  [ "$shown" = 1 ] || { echo "the level picture was not shown"; tr -d '\r' <"$log"; return 1; }
}
# start_skyramp LOG [NAME=VALUE...]: starts Skyramp.exe (with those variables), its output in
# LOG, and waits until it runs its message loop.
start_skyramp() {
  local log=$1
  shift
  (cd "$bin" && exec env "$@" timeout 120 wine Skyramp.exe) >"$log" 2>&1 &
  skyramp_pid=$!
  wait_for_log "$log" "Skyramp: running"
}
# stop_skyramp: asks Skyramp.exe to close and waits until its process has ended: the next one
# would otherwise still find the instance taken and leave at once.
skyramp_ended() { ! kill -0 "$skyramp_pid" 2>/dev/null; }
stop_skyramp() {
  (cd "$bin" && wine skyramp-ctl.exe close) >/dev/null 2>&1 || true
  wait_until "$limit" skyramp_ended || { echo "Skyramp.exe did not end when asked to close"; return 1; }
  wait "$skyramp_pid" 2>/dev/null || true
}
# check_level LEVEL: the board's level item holds LEVEL.
check_level() {
  local value
  value=$(cd "$bin" && wine skyramp-bios.exe get 0x0F080001 | tr -d '\r')
  echo "board: $value"
  case "$value" in
    "0x0F080001 = $1 "*) ;;
    *) echo "the level item does not hold $1"; return 1 ;;
  esac
}

if [ "$with_tests" = 1 ]; then
  step "the Windows build's tests labelled e2e"
  ctest --test-dir "$build" -L e2e --timeout 300 --output-on-failure
fi

step "end to end under Wine: Skyramp.exe, the companion program, the board, the screen"
background=$(screen_pixels "$screen" $overlay_points)
start_skyramp "$work/skyramp.log"
watch_display "$work/skyramp.log" 2 "$background"
(cd "$bin" && wine skyramp-ctl.exe set-level 2)
# The overlay fades in over 300 ms and stays for 3 s: most of the middle must change.
check_display "$work/skyramp.log" 2 "after the companion's request"
check_level 2
# After the fade-out only the background is left.
wait_for_log "$work/skyramp.log" "Skyramp: level 2 shown"
wait_overlay_gone "$background" "$limit" || { echo "the overlay did not fade out"; exit 1; }
stop_skyramp
source scripts/lib/windows-e2e-service.sh
source scripts/lib/windows-e2e-casesim.sh
source scripts/lib/windows-e2e-toast.sh
step "the Windows end-to-end runs passed"
