#!/usr/bin/env bash
# Profiles skyramp on the embedded simulated board, on both of its paths:
#   service path  no case controller (HidLink finds none); the service daemon vmsyssvr runs, so
#                 the registration succeeds and no retry timer runs
#   case path     the simulated case controller (casesim) as the HID transport: the sensor
#                 thread (2000 ms) and the status polling thread (500 ms) run
# and reports for each, every figure beside the anchor it is measured against in the same run
# (the machine is shared, so absolute times say little):
#   start-up      from starting the process to its message loop (its debugger line
#                 "Skyramp: running"), the X server's own start not counted, against the time
#                 xdpyinfo takes to connect, describe the display and exit (median of REPEATS
#                 starts each, taken in turns); target: at most 2 x xdpyinfo
#   memory        resident memory (VmRSS) once started and after the displays; target < 16 MB;
#                 also with level pictures of twice the side (536 x 536), after each level was
#                 shown once
#   display CPU   CPU time of the process (all threads) per display, as a share of the
#                 display's wall time, and against osd_cat (xosd-bin) showing one line of text
#                 for 4 s on the same server (median of DISPLAYS); target: at most 2 x osd_cat
#   idle CPU      CPU time the process used over IDLE_SECONDS (default 60) between displays,
#                 as a share of one core; target: nothing measurable on the service path,
#                 < 0.5 % on the case path
#   frames        frames drawn per fade, from the program's line after each display
# Usage: bash bench/skyramp_profile.sh   (builds first unless SKIP_BUILD=1, with JOBS jobs;
# uses $DISPLAY or a private Xvfb). IDLE_SECONDS, DISPLAYS (default 3) and REPEATS (default 5)
# shorten a run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle_seconds=${IDLE_SECONDS:-60}
displays=${DISPLAYS:-3}
repeats=${REPEATS:-5}
if [ -z "${SKIP_BUILD:-}" ]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build -j "${JOBS:-$(nproc)}" >/dev/null
fi
bin=${BIN:-$root/build/bin}  # BIN: another build's program folder
ticks=$(getconf CLK_TCK)
command -v osd_cat >/dev/null || { echo "profile: osd_cat missing (Debian package xosd-bin)" >&2; exit 1; }
command -v xdpyinfo >/dev/null || { echo "profile: xdpyinfo missing (Debian package x11-utils)" >&2; exit 1; }

source scripts/lib/session.sh
session_begin skyramp-profile

if [ -z "${DISPLAY:-}" ]; then
  start_private_x_server
fi
export SKYRAMP_MESSAGEBOX=stderr

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# Nanoseconds on a CPU of all the threads of a running process (the scheduler's own count, not
# sampled at the clock tick).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f", n}'; }
median() { sort -g | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
now_ns() { local t=$EPOCHREALTIME; echo $((${t/./} * 1000)); }

# The anchors, measured in this run on this server.
# xdpyinfo: milliseconds from its start to its exit.
xdpyinfo_ms() {
  local start=$EPOCHREALTIME
  xdpyinfo >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f", (b - a) * 1000}'
}
# osd_cat showing one line for 4 s: "CPU-ms wall-ms" of the whole process (its rusage).
osd_cat_cost() {
  python3 -c '
import os, time
start = time.monotonic()
read, write = os.pipe()
pid = os.fork()
if pid == 0:
    os.dup2(read, 0)
    os.close(write)
    os.execvp("osd_cat", ["osd_cat", "-d", "4", "-p", "middle", "-A", "center", "-c", "white"])
os.close(read)
os.write(write, b"Performance level 1\n")
os.close(write)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
print("%.2f %.1f" % ((usage.ru_utime + usage.ru_stime) * 1000, wall * 1000))
'
}
# Writes three plain level pictures of side $2 into the folder $1 (PNG, RGBA, no filter).
write_pictures() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
folder, side = sys.argv[1], int(sys.argv[2])
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for n in (1, 2, 3):
    rows = b"".join(b"\0" + bytes(v for x in range(side)
                                   for v in (x * 255 // side, y * 255 // side, 60 * n,
                                             128 + (x + y) % 128)) for y in range(side))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    open("%s/pic%02d.png" % (folder, n), "wb").write(png)
PY
}

# Starts skyramp ($1: the program file) and waits for its message loop; sets pid and startup_ms.
start_skyramp() {
  local program=$1 dir=$2 start=$EPOCHREALTIME line ready=""
  exec {out}< <(exec "$program" 2>&1)
  pid=$!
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
  exec {out}<&-
  startup_ms=$(awk -v a="$start" -v b="$ready" 'BEGIN {printf "%.1f", (b - a) * 1000}')
}

stop_skyramp() {
  "$bin/skyramp-ctl" close >/dev/null || true
  wait_until 5 skyramp_ended || true
}
skyramp_ended() { ! kill -0 "$pid" 2>/dev/null; }
# displays_reach N LOG: LOG has at least N lines of a finished display.
displays_reach() { [ "$(grep -c "shown, " "$2" || true)" -ge "$1" ]; }

profile() {
  local path=$1
  local dir=$work/$path
  mkdir -p "$dir/prefix" "$dir/data"
  mkdir -m 700 "$dir/run"
  export SKYRAMP_PREFIX=$dir/prefix SKYRAMP_RUNTIME_DIR=$dir/run XDG_DATA_HOME=$dir/data
  unset SKYRAMP_HID_TRANSPORT SKYRAMP_CASESIM_SOCKET
  # The embedded simulated board, whatever the machine offers (auto would take the desktop's
  # power-profile service or the kernel's platform profile where there is one); builds older
  # than the backend setting have only that board.
  "$bin/skyramp-ctl" settings set backend simulated >/dev/null 2>&1 || true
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

  # Start-up, in turns with the anchor.
  local i startups=() anchors=()
  for ((i = 0; i < repeats; i++)); do
    anchors+=("$(xdpyinfo_ms)")
    start_skyramp "$bin/skyramp" "$dir"
    startups+=("$startup_ms")
    stop_skyramp
  done
  local startup_median anchor_median
  startup_median=$(printf '%s\n' "${startups[@]}" | median)
  anchor_median=$(printf '%s\n' "${anchors[@]}" | median)

  start_skyramp "$bin/skyramp" "$dir"
  sleep 1
  local rss_started
  rss_started=$(rss_kb "$pid")

  # Displays: CPU of each against its wall time, and against osd_cat.
  local cpu_shares=() osd_ratios=() osd
  for ((i = 0; i < displays; i++)); do
    local shown=$(($(grep -c "shown, " "$dir/skyramp.log" || true) + 1))
    local cpu0 t0 cpu1 t1
    cpu0=$(cpu_ns "$pid")
    t0=$(now_ns)
    "$bin/skyramp-ctl" show-level $((i % 3))
    wait_until 30 displays_reach "$shown" "$dir/skyramp.log" || true
    t1=$(now_ns)
    cpu1=$(cpu_ns "$pid")
    osd=$(osd_cat_cost)
    cpu_shares+=("$(awk -v c=$((cpu1 - cpu0)) -v w=$((t1 - t0)) 'BEGIN {printf "%.4f", c / w * 100}')")
    osd_ratios+=("$(awk -v c=$((cpu1 - cpu0)) -v w=$((t1 - t0)) -v o="$osd" 'BEGIN {split(o, v, " "); printf "%.2f", (c / 1e6) / (v[1] * w / 1e6 / v[2])}')")
    displays_cpu_ms+=("$(awk -v c=$((cpu1 - cpu0)) 'BEGIN {printf "%.1f", c / 1e6}') ms of CPU in $(awk -v w=$((t1 - t0)) 'BEGIN {printf "%.0f", w / 1e6}') ms; osd_cat $osd")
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
  stop_skyramp

  # Memory with pictures of twice the side, in a copy of the program's folder.
  local big=$dir/big
  mkdir -p "$big"
  cp -a "$bin/." "$big/"
  write_pictures "$big/Resource" 536
  start_skyramp "$big/skyramp" "$dir"
  local rss_big_started rss_big_shown
  rss_big_started=$(rss_kb "$pid")
  # Each level once, so that all three pictures are loaded (a picture is loaded when its level
  # is first shown).
  local level
  for level in 0 1 2; do
    local shown=$(($(grep -c "shown, " "$dir/skyramp.log" || true) + 1))
    "$bin/skyramp-ctl" show-level "$level"
    wait_until 30 displays_reach "$shown" "$dir/skyramp.log" || true
  done
  rss_big_shown=$(rss_kb "$pid")
  stop_skyramp

  printf '%s path\n' "$path"
  printf '  start-up          %s ms, xdpyinfo %s ms: %s x xdpyinfo (medians of %d; each: %s | %s)\n' \
    "$startup_median" "$anchor_median" \
    "$(awk -v a="$startup_median" -v b="$anchor_median" 'BEGIN {printf "%.2f", a / b}')" \
    "$repeats" "${startups[*]}" "${anchors[*]}"
  printf '  memory            %d KiB started, %d KiB after displays; 536x536 pictures: %d KiB started, %d KiB after a display of each level\n' \
    "$rss_started" "$rss_shown" "$rss_big_started" "$rss_big_shown"
  printf '  display CPU       %s %% of the display wall time, %s x osd_cat (medians of %d; each: %s)\n' \
    "$(printf '%s\n' "${cpu_shares[@]}" | median)" "$(printf '%s\n' "${osd_ratios[@]}" | median)" \
    "$displays" "$(IFS=';'; echo "${displays_cpu_ms[*]}")"
  displays_cpu_ms=()
  printf '  idle CPU          over %ss: %s\n' "$idle_seconds" "$cpu"
  printf '  frames per fade   %s\n' "$frames"
}

displays_cpu_ms=()
echo "skyramp on the embedded simulated board, display $DISPLAY; $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg))"
profile service
profile case
