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
source scripts/lib/wait.sh
source scripts/lib/windows-session.sh
source scripts/lib/windows-arch.sh
jobs=${JOBS:-$(nproc)}
start=$(date +%s)
step() { printf '\n==== %s (%ss)\n' "$*" "$(($(date +%s) - start))"; }
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# configure <build folder> <toolchain>: the Windows build with its tests. Its sources compile
# in batches (SKYRAMP_UNITY) and keep only line tables as debug information (-g1: enough for
# Wine's backtraces), which takes a quarter less time than full debug information; the test
# programs' own sources compile with -O1 (about a fifth less again; the code they test keeps
# -O2).
configure() {
  cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$2.cmake" \
    -DSKYRAMP_TESTS=ON -DSKYRAMP_BENCH=OFF -DSKYRAMP_WERROR=ON -DSKYRAMP_UNITY=ON \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DSKYRAMP_TEST_COMPILE_OPTIONS=-O1 "${launcher[@]}" >/dev/null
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

step "a private X server and a fresh Wine prefix"
windows_session_begin "$windows_arch"

step "tests of the Windows files ($build)"
ctest --test-dir "$build" -j "$jobs" --timeout 300 --output-on-failure

bash scripts/windows-e2e.sh "$build"
step "Windows build and tests passed"
