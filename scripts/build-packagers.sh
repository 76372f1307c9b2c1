#!/usr/bin/env bash
# The builds a packager makes, without the tests:
#   build-release/  cmake -DCMAKE_BUILD_TYPE=Release (-O3);
#   build-debian/   Debian's flags with every hardening feature (scripts/lib/debian_flags.sh),
#                   then checked for the hardening.
# scripts/test.sh makes the Release build this way and its plain build with Debian's flags (so
# every test runs on the hardened build).
#   scripts/build-packagers.sh [JOBS] [extra cmake arguments, e.g. -DSKYRAMP_WERROR=ON]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/lib/debian_flags.sh
jobs=${1:-$(nproc)}
shift || true
product_only=(-DSKYRAMP_TESTS=OFF -DSKYRAMP_BENCH=OFF)

echo "-- Release"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release "${product_only[@]}" "$@" >/dev/null
cmake --build build-release -j "$jobs"

echo "-- Debian's flags with hardening=+all"
cmake -S . -B build-debian -G Ninja "${debian_cmake_flags[@]}" "${product_only[@]}" "$@" >/dev/null
cmake --build build-debian -j "$jobs"
check_hardening build-debian
