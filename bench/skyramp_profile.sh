#!/usr/bin/env bash
# Profiles skyramp on the embedded simulated board, on both of its paths:
#   service path  no case controller (HidLink finds none); the service daemon vmsyssvr runs, so
#                 the registration succeeds and no retry timer runs
#   case path     the simulated case controller (casesim) as the HID transport: the sensor
#                 thread (2000 ms) and the status polling thread (500 ms) run
# and reports for each:
#   start-up      from starting the process to its message loop (its debugger line
#                 "Skyramp: running"), the X server's own start not counted; target < 100 ms
#   memory        resident memory (VmRSS) once started and after a display; target < 16 MB
#   idle CPU      CPU time the process used over IDLE_SECONDS (default 60) between displays,
#                 as a share of one core; target: nothing measurable on the service path,
#                 < 0.5 % on the case path
#   frames        frames drawn per fade, from the program's line after each display
# Usage: bash bench/skyramp_profile.sh   (builds first; uses $DISPLAY or a private Xvfb)
# IDLE_SECONDS and DISPLAYS (displays before the idle time, default 3)
# shorten a run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle_seconds=${IDLE_SECONDS:-60}
displays=${DISPLAYS:-3}
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
bin=$root/build/bin
ticks=$(getconf CLK_TCK)

source scripts/lib/session.sh
session_begin skyramp-profile

if [ -z "${DISPLAY:-}" ]; then
  start_private_x_server
fi
export SKYRAMP_MESSAGEBOX=stderr

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

profile() {
  local path=$1
  local dir=$work/$path
  mkdir -p "$dir/prefix" "$dir/data"
  mkdir -m 700 "$dir/run"
  export SKYRAMP_PREFIX=$dir/prefix SKYRAMP_RUNTIME_DIR=$dir/run XDG_DATA_HOME=$dir/data
  unset SKYRAMP_HID_TRANSPORT SKYRAMP_CASESIM_SOCKET
  if [ "$path" = case ]; then
    export SKYRAMP_HID_TRANSPORT=casesim SKYRAMP_CASESIM_SOCKET=$dir/run/casesim.sock
    "$bin/casesim" serve --quiet --socket "$SKYRAMP_CASESIM_SOCKET" >"$dir/casesim.log" 2>&1 &
    pids+=($!)
    wait_for_line "$dir/casesim.log" 'serving' 10
  else
    "$bin/vmsyssvr" >"$dir/vmsyssvr.log" 2>&1 &
    pids+=($!)
    wait_for_line "$dir/vmsyssvr.log" 'listening' 10
  fi

  # Start-up: the line is timed as it arrives through a pipe.
  local start=$EPOCHREALTIME line ready=""
  exec {out}< <(exec "$bin/skyramp" 2>&1)
  local pid=$!
  pids+=("$pid")
  while IFS= read -r -t 20 line <&"$out"; do
    echo "$line" >>"$dir/skyramp.log"
    if [ "$line" = "debug: Skyramp: running" ]; then
      ready=$EPOCHREALTIME
      break
    fi
  done
  [ -n "$ready" ] || { echo "profile: skyramp did not start" >&2; return 1; }
  # The rest of its output goes to the log.
  cat <&"$out" >>"$dir/skyramp.log" &
  pids+=($!)
  local startup_ms
  startup_ms=$(awk -v a="$start" -v b="$ready" 'BEGIN {printf "%.1f", (b - a) * 1000}')
  sleep 1
  local rss_started
  rss_started=$(rss_kb "$pid")

  # Displays: frames per fade.
  for ((i = 0; i < displays; i++)); do
    "$bin/skyramp-ctl" show-level $((i % 3))
    wait_for_line "$dir/skyramp.log" "level $((i % 3)) shown" 10 || true
    sleep 0.3
  done
  local rss_shown
  rss_shown=$(rss_kb "$pid")
  local frames
  frames=$(grep -o '[0-9]* frames fading in, [0-9]* fading out' "$dir/skyramp.log" |
    awk '{i += $1; o += $5; n++} END {if (n) printf "%.0f in / %.0f out (mean of %d displays)", i / n, o / n, n}')

  # Idle CPU between displays.
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$idle_seconds"
  after=$(cpu_ticks "$pid")
  local cpu
  cpu=$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$idle_seconds" \
    'BEGIN {printf "%d ticks of 1/%d s = %.3f %% of a core", t, hz, t / hz / s * 100}')

  "$bin/skyramp-ctl" close >/dev/null || true
  printf '%-12s start-up %s ms | memory %d KiB started, %d KiB after displays | idle CPU over %ss: %s | frames per fade: %s\n' \
    "$path path" "$startup_ms" "$rss_started" "$rss_shown" "$idle_seconds" "$cpu" "$frames"
}

echo "skyramp on the embedded simulated board, display $DISPLAY ($(nproc) cores)"
profile service
profile case
