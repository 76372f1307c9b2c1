#!/usr/bin/env bash
# The Windows build: installs the MinGW cross compiler and Wine, builds the Windows files and
# their tests once into build-win32/ (Skyramp.exe, VmSysHelper.dll, HidLink.dll,
# VmInstallDrv.exe, VmFlashInstall.dll and the stand-ins in build-win32/bin), runs the tests
# (ctest, under Wine), and an end-to-end run under Wine on a private X server: Skyramp.exe on
# the simulated board, skyramp-ctl.exe as the companion program sending UM_COMPANION (99, 2),
# the board's value read back, and the overlay read back from the screen.
#
# 32-bit Wine needs a kernel that runs 32-bit programs. Where the kernel does not
# (scripts/lib/windows-arch.sh asks it; SKYRAMP_WINDOWS_ARCH=x86_64 chooses so on any machine),
# the 32-bit files are still built and their exports and ordinals checked, and the same code is
# built for 64-bit Windows into build-win64/, whose tests and end-to-end runs go under 64-bit
# Wine. JOBS sets the number of parallel jobs (default: all cores); ccache is used when present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/xvfb_screen.sh
source scripts/lib/session.sh  # wait_for_line
source scripts/lib/windows-arch.sh
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(($(date +%s) - start))"; }
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# configure <build folder> <toolchain>: the Windows build with its tests.
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$2.cmake" \
    -DSKYRAMP_TESTS=ON -DSKYRAMP_BENCH=OFF -DSKYRAMP_WERROR=ON "${launcher[@]}" >/dev/null
}

windows_arch
if [ "$windows_arch" = i686 ]; then
  echo "Windows tests as 32-bit Windows under 32-bit Wine: $windows_reason"
else
  echo "Windows tests as 64-bit Windows under 64-bit Wine ($windows_reason); the 32-bit files are built and their exports checked"
fi

step "install the cross compiler and Wine"
bash scripts/install-windows-deps.sh "$windows_arch"

if [ "$windows_arch" = i686 ]; then
  step "build the Windows files and their tests"
  configure build-win32 mingw-i686
  cmake --build build-win32 -j "$jobs"
  build=build-win32
else
  step "build the 32-bit Windows files (their tests need 32-bit Wine)"
  configure build-win32 mingw-i686
  # Every folder's targets but the tests' (Ninja names them <folder>/all).
  mapfile -t folders < <(ninja -C build-win32 -t targets all |
    sed -n 's,^\(.*\)/all: phony$,\1/all,p' | grep -v -e '^tests/' -e '^googletest/')
  cmake --build build-win32 -j "$jobs" --target "${folders[@]}"
  step "exports and ordinals of the 32-bit files"
  ctest --test-dir build-win32 -L exports --output-on-failure
  step "build the same code for 64-bit Windows, and its tests"
  configure build-win64 mingw-x86_64
  cmake --build build-win64 -j "$jobs"
  build=build-win64
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
use_windows_wine "$windows_arch" "$work/loader"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_MESSAGEBOX=stderr SKYRAMP_DEBUG_OUTPUT=stderr

step "a private X server and a fresh Wine prefix"
mkdir -p "$work/screen"
exec 3>"$work/display"
# -fbdir: the screen is also a file (XWD), read back below.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -fbdir "$work/screen" >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
screen=$work/screen/Xvfb_screen0
wine wineboot -i >/dev/null 2>&1
# A program that crashes ends with a backtrace on standard error instead of waiting on Wine's
# crash dialog until the test's time runs out.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

step "tests of the Windows files ($build)"
ctest --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure

step "end to end under Wine: Skyramp.exe, the companion program, the board, the screen"
bin=$build/bin
# The overlay (268 x 268) lies in the middle of the screen; the pointer sits at its centre.
overlay_points=$(overlay_grid 512 384 100 25)
background=$(screen_pixels "$screen" $overlay_points)
(cd "$bin" && timeout 60 wine Skyramp.exe >"$work/skyramp.log" 2>&1 &)
found=0
for _ in $(seq 40); do
  if (cd "$bin" && wine skyramp-ctl.exe set-level 2) 2>/dev/null; then
    found=1
    break
  fi
  sleep 0.5
done
[ "$found" = 1 ] || { echo "Skyramp.exe's window never appeared"; cat "$work/skyramp.log"; exit 1; }
# The overlay fades in over 300 ms and stays for 3 s: most of the middle must change.
changed=0
wait_overlay_shown "$background" 300 && shown=1 || shown=0
echo "overlay: $changed of 81 points of the middle differ from the background"
[ "$shown" = 1 ] || { echo "the level picture was not shown"; cat "$work/skyramp.log"; exit 1; }
value=$(cd "$bin" && wine skyramp-bios.exe get 0x0F080001 | tr -d '\r')
echo "board: $value"
case "$value" in
  "0x0F080001 = 2 "*) ;;
  *) echo "the level item does not hold 2"; exit 1 ;;
esac
# After the fade-out only the background is left.
wait_overlay_gone "$background" 300 && gone=1 || gone=0
[ "$gone" = 1 ] || { echo "the overlay did not fade out"; exit 1; }
(cd "$bin" && wine skyramp-ctl.exe close) || true
source scripts/lib/windows-e2e-service.sh
source scripts/lib/windows-e2e-casesim.sh
step "Windows build and tests passed"
