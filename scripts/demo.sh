#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the demo.
#
# Skyramp runs on the embedded simulated board with the simulated case controller (casesim) in
# a temporary prefix, on a private X server (Xvfb with the compositing manager xcompmgr) when
# DISPLAY is not set, or on the display DISPLAY names. The level is changed twice: by the hot
# key Alt+Shift+B (typed through XTEST with xdotool) and by the case's push switch (casesim
# press). For each change the screen is saved as PNG frames while the overlay fades in, holds
# and fades out (xframes), and at the end the case commands the simulator received are listed
# (casesim log). Everything lands in demo-out/ (or $DEMO_OUT).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Only what the demo runs: the programs' runtime, the build tools and libraries, and the demo's
# own X server tools (deps/runtime.txt, build.txt, demo.txt).
bash scripts/install-deps.sh runtime build demo

# The programs, modules and pictures the demo runs (their libraries come with them); the
# tests and benchmarks are built by scripts/test.sh.
targets=(skyramp skyramp-bios skyramp-ctl casesim xframes hidlink keytap tiletoast sensorlib
  aasensorlib level_pictures)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -G Ninja -DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF "${launcher[@]}" >/dev/null
if [ -x build/bin/skyramp ]; then
  echo "Building what changed of the ${#targets[@]} targets the demo runs (build/)."
else
  echo "Building the ${#targets[@]} targets the demo runs (build/): about 200 compile steps; the"
  echo "first build takes two to three minutes, later ones only rebuild what changed."
fi
started=$SECONDS
cmake --build build -j "$(nproc)" --target "${targets[@]}"
echo "Build done in $((SECONDS - started)) s: the programs are in build/bin."

bin=$root/build/bin
out=${DEMO_OUT:-$root/demo-out}
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
source scripts/lib/session.sh
session_begin skyramp-demo

heading() { printf '\n==== %s\n' "$*"; }
run() {
  printf '$ %s\n' "$*"
  "$@"
}

# A private world: prefix, runtime folder, desktop data.
export SKYRAMP_PREFIX=$work/prefix
export SKYRAMP_RUNTIME_DIR=$work/run
export XDG_DATA_HOME=$work/data
export SKYRAMP_MESSAGEBOX=stderr
mkdir -p "$SKYRAMP_PREFIX" "$XDG_DATA_HOME"
mkdir -m 700 "$SKYRAMP_RUNTIME_DIR"
# The demo's machine is the embedded simulated board, whatever this machine has: the ACPI
# channel's Backend "auto" would take its power-profile service or platform profile.
cat >"$SKYRAMP_PREFIX/system.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Skyramp\vmacpi]
"Backend"="simulated"
REG

heading "The X display"
if [ -z "${DISPLAY:-}" ]; then
  start_private_x_server
  # A compositing manager, as on a desktop: the overlay's per-pixel alpha shows over the
  # background (without one the screen shows the window's colours over black).
  xcompmgr >"$work/xcompmgr.log" 2>&1 &
  pids+=($!)
  sleep 0.5
  echo "A private X server (Xvfb) on $DISPLAY, 1280x800, with the compositing manager xcompmgr."
else
  echo "The display $DISPLAY (set by the caller)."
fi

heading "The simulated case controller"
socket=$SKYRAMP_RUNTIME_DIR/casesim.sock
export SKYRAMP_HID_TRANSPORT=casesim SKYRAMP_CASESIM_SOCKET=$socket
"$bin/casesim" serve --socket "$socket" >"$out/casesim-serve.log" 2>&1 &
pids+=($!)
wait_for_line "$out/casesim-serve.log" 'serving one case controller' 10
cat "$out/casesim-serve.log"

heading "Skyramp"
run "$bin/skyramp-ctl" list
"$bin/skyramp" >"$out/skyramp.log" 2>&1 &
skyramp_pid=$!
pids+=("$skyramp_pid")
wait_for_line "$out/skyramp.log" 'KeyTap32: watching key presses' 20
echo "skyramp runs (process $skyramp_pid); its debugger output goes to $out/skyramp.log."

# Saves the screen while the next display runs ($1: folder), then runs the rest as the change.
capture_change() {
  local folder=$1
  shift
  mkdir -p "$folder"
  "$bin/xframes" "$folder" >"$work/frames" 2>"$work/xframes.log" &
  local capture=$!
  wait_for_line "$work/xframes.log" 'waiting for the window' 10
  run "$@"
  if ! wait "$capture"; then
    cat "$work/xframes.log" >&2
    return 1
  fi
  echo "Frames of the display:"
  sed 's/^/  /' "$work/frames"
}

heading "A level change by hot key: Alt+Shift+B selects level 1"
capture_change "$out/1-hotkey" xdotool key alt+shift+b
run "$bin/skyramp-ctl" get

heading "A level change by the case's push switch: the next level, 2"
capture_change "$out/2-case-switch" "$bin/casesim" --socket "$socket" press
run "$bin/skyramp-bios" get 0x0F080001

heading "What the case controller received"
"$bin/casesim" --socket "$socket" log | tee "$out/case-commands.txt"
echo
"$bin/casesim" --socket "$socket" status | tee "$out/case-status.txt"

heading "Closing Skyramp"
run "$bin/skyramp-ctl" close
wait "$skyramp_pid" && echo "skyramp ended with exit code 0"

heading "The demo's output is in $out"
ls -1 "$out" | sed 's/^/  /'
