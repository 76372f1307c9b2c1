#!/usr/bin/env bash
# Installs what the Windows build needs and is missing. Always: Debian's MinGW-w64 cross
# compiler for 32-bit Windows (posix thread model), which builds the deliverables on any
# machine, GoogleTest's sources, the X server and python3 (the screen reads of the end-to-end
# runs, the PE table checks). Then the Wine the tests run under, chosen by
# the first argument (scripts/lib/windows_arch.sh):
#   i686    32-bit Wine (wine32, which needs the i386 architecture)
#   x86_64  the cross compiler for 64-bit Windows and 64-bit Wine (wine64), for machines whose
#           kernel does not run 32-bit programs; no i386 architecture is added
set -euo pipefail
source "$(dirname "$0")/lib/debian_packages.sh"
arch=${1:-i686}
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev googletest xvfb python3)
case "$arch" in
  i686) packages+=(wine wine32:i386) ;;
  x86_64)
    packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
      wine wine64)
    ;;
  *)
    echo "install-windows-deps.sh: unknown architecture \"$arch\" (i686 or x86_64)" >&2
    exit 2
    ;;
esac
missing_packages "${packages[@]}"
[ ${#missing[@]} -eq 0 ] && exit 0
apt_install "${missing[@]}"
