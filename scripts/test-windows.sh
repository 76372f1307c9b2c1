#!/usr/bin/env bash
# The Windows build: installs the MinGW cross compiler and 32-bit Wine, builds the Windows
# files into build-win32/bin (Skyramp.exe, VmSysHelper.dll, HidLink.dll, VmInstallDrv.exe,
# VmFlashInstall.dll and the stand-ins), runs its tests (ctest, under Wine), and an end-to-end
# run under Wine on a private X server: Skyramp.exe on the simulated board, skyramp-ctl.exe as
# the companion program sending UM_COMPANION (99, 2), and the board's value read back.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(( $(date +%s) - start ))"; }

step "install the cross compiler and Wine"
bash scripts/install-windows-deps.sh

step "build the Windows files"
cmake -S . -B build-win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake \
  -DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF >/dev/null
cmake --build build-win32 -j "$(nproc)"

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_MESSAGEBOX=stderr SKYRAMP_DEBUG_OUTPUT=stderr

step "a private X server and a fresh Wine prefix"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
wineboot -i >/dev/null 2>&1

step "tests of the Windows files"
ctest --test-dir build-win32 --output-on-failure

step "end to end under Wine: Skyramp.exe, the companion program, the board"
bin=build-win32/bin
(cd "$bin" && timeout 60 wine Skyramp.exe >"$work/skyramp.log" 2>&1 &)
found=0
for _ in $(seq 40); do
  if (cd "$bin" && wine skyramp-ctl.exe set-level 2) 2>/dev/null; then found=1; break; fi
  sleep 0.5
done
[ "$found" = 1 ] || { echo "Skyramp.exe's window never appeared"; cat "$work/skyramp.log"; exit 1; }
value=$(cd "$bin" && wine skyramp-bios.exe get 0x0F080001 | tr -d '\r')
echo "board: $value"
case "$value" in
  "0x0F080001 = 2 "*) ;;
  *) echo "the level item does not hold 2"; exit 1 ;;
esac
(cd "$bin" && wine skyramp-ctl.exe close) || true
step "Windows build and tests passed"
