#!/usr/bin/env bash
# Installs what the Windows build needs and is missing. Always: Debian's MinGW-w64 cross
# compiler for 32-bit Windows (posix thread model), which builds the deliverables on any
# machine, GoogleTest's sources and the X server. Then the Wine the tests run under, chosen by
# the first argument (scripts/lib/windows_arch.sh):
#   i686    32-bit Wine (wine32, which needs the i386 architecture)
#   x86_64  the cross compiler for 64-bit Windows and 64-bit Wine (wine64), for machines whose
#           kernel does not run 32-bit programs; no i386 architecture is added
set -euo pipefail
arch=${1:-i686}
packages=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev googletest xvfb)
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
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
missing=()
for pkg in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
