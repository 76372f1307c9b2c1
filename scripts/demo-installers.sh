#!/usr/bin/env bash
# Runs VmInstallDrv and VmFlashInstall once each in a fresh prefix, with the stand-ins, and
# shows what they did. Run after a build (build/bin). No window appears: the install prompt is
# answered with Cancel (SKYRAMP_DIALOG=cancel).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_DIALOG=cancel
winpath() { printf 'Z:%s' "${1//\//\\}"; }

echo "== VmInstallDrv, started from a driver package"
package=$work/package
mkdir -p "$package/Acpi64" "$package/Acpi" "$package/QVLM"
cp "$bin/VmInstallDrv" "$bin/libskyplatform.so" "$bin/VmInsHelp.so" "$package/"
for f in VmInsHelp32.sys VmInsHelp64.sys MFC42.DLL msvcrt.dll Acpi64/vmacpi.inf Acpi/vmacpi.inf QVLM/qvlm.inf; do
  echo "$f" > "$package/$f"
done
status=0
"$package/VmInstallDrv" || status=$?
echo "exit code: $status"
echo "-- calls of VmInsHelp.dll:"
cat "$SKYRAMP_PREFIX/state/VmInsHelp/calls.log"
echo "-- system folder:"
(cd "$SKYRAMP_PREFIX/system32" && find . -type f | sort)

echo
echo "== VmFlashInstall"
echo "-- IsSupported without Flash Player (the prompt is answered with Cancel):"
"$bin/flash-host" check
echo "-- RunFlashInstall with the installer stand-in's folder:"
"$bin/flash-host" install "$(winpath "$bin")" 10000
echo "-- IsSupported again:"
"$bin/flash-host" check
