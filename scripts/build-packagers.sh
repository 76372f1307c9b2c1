#!/usr/bin/env bash
# The builds a packager makes, without the tests (scripts/test.sh runs those on its own builds):
#   Release      cmake -DCMAKE_BUILD_TYPE=Release (-O3), in build-release/;
#   Debian       the compiler and linker flags of a Debian package with every hardening
#                feature (DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags), build type
#                None as debhelper configures it, in build-debian/; the program is then
#                checked for the hardening: BIND_NOW, stack protector and fortified calls.
# Usage: scripts/build-packagers.sh [JOBS] [extra cmake arguments, e.g. -DSKYRAMP_WERROR=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${1:-$(nproc)}
shift || true

product_only=(-DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF)

echo "-- Release"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release "${product_only[@]}" "$@" >/dev/null
cmake --build build-release -j "$jobs"

echo "-- Debian's flags with hardening=+all"
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
# debhelper hands CPPFLAGS to CMake inside CFLAGS and CXXFLAGS (CMake reads no CPPFLAGS).
CFLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" CXXFLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  LDFLAGS="$(flags LDFLAGS)" \
  cmake -S . -B build-debian -G Ninja -DCMAKE_BUILD_TYPE=None "${product_only[@]}" "$@" >/dev/null
cmake --build build-debian -j "$jobs"
# (Each tool's output is taken whole before it is searched: grep -q stopping early would end
# the tool with SIGPIPE, which pipefail reports as a failure.)
program=build-debian/bin/skyramp
dynamic=$(readelf -d "$program")
segments=$(readelf -l "$program")
symbols=$(nm -D build-debian/bin/*.so "$program" 2>/dev/null || true)
grep -q 'BIND_NOW' <<<"$dynamic" || { echo "$program: not linked with -z now"; exit 1; }
grep -q 'GNU_RELRO' <<<"$segments" || { echo "$program: no RELRO segment"; exit 1; }
grep -q '__stack_chk_fail' <<<"$symbols" ||
  { echo "build-debian: no stack protector in the program or its libraries"; exit 1; }
grep -q '__[a-z_]*_chk@' <<<"$symbols" ||
  { echo "build-debian: no fortified calls in the program or its libraries"; exit 1; }
echo "-- both built; build-debian's program and libraries are hardened"
