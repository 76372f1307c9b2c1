#!/usr/bin/env bash
# The screenshots of the Windows build under Wine, into docs/screenshots/:
#   windows-overlay.png        the level overlay shown by Skyramp.exe (level 2, during its hold)
#   windows-installdrv-102.png VmInstallDrv's dialog 102 (the program keeps it hidden; it is
#                              shown here from the program's resources by show-dialog.exe)
#   windows-flash-101.png      VmFlashInstall's install prompt, dialog 101
# A private X server (Xvfb, its screen also a file) with a window manager (openbox) for the
# frames, a fresh Wine prefix, and xshot from the Linux build saving the dialogs. Run after
# both builds: scripts/test-windows.sh (build-win32/, or build-win64/ where the machine does
# not run 32-bit programs: scripts/lib/windows-arch.sh) and the plain build (build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/xvfb_screen.sh"
source "$root/scripts/lib/wait.sh"
source "$root/scripts/lib/windows-arch.sh"
windows_arch
[ "$windows_arch" = i686 ] && build=build-win32 || build=build-win64
win=${WINDOWS_BIN:-$root/$build/bin}  # another Windows build: WINDOWS_BIN=<its bin>
xshot=$root/build/bin/xshot
out=$root/docs/screenshots
for file in "$win/Skyramp.exe" "$win/show-dialog.exe" "$xshot"; do
  [ -e "$file" ] || { echo "missing $file: build first"; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
use_windows_wine "$windows_arch" "$work/loader"

mkdir -p "$work/screen"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -nocursor -fbdir "$work/screen" \
  >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
wait_for_line "$work/display" '^[0-9]' 30
export DISPLAY=":$(head -n1 "$work/display")"
screen=$work/screen/Xvfb_screen0
openbox >/dev/null 2>&1 &
pids+=($!)

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_MESSAGEBOX=stderr
unset SKYRAMP_DIALOG
wine wineboot -i >/dev/null 2>&1
# The Chinese buttons of dialog 101 need a font with Chinese characters behind Arial, as a
# Chinese Windows links one.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v Arial /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1

# The overlay: 268 x 268 in the middle of the screen, saved during its hold.
overlay_points=$(overlay_grid 512 384 100 25)
background=$(screen_pixels "$screen" $overlay_points)
(cd "$win" && SKYRAMP_DEBUG_OUTPUT=stderr timeout 120 wine Skyramp.exe >"$work/skyramp.log" 2>&1 &)
wait_for_line "$work/skyramp.log" 'Skyramp: running' 60
(cd "$win" && wine skyramp-ctl.exe set-level 2)
wait_for_line "$work/skyramp.log" 'Skyramp: showing level 2' 60
wait_overlay_shown "$background" 60 "$work/skyramp.log" 'Skyramp: level 2 shown' ||
  { echo "the overlay was not shown"; exit 1; }
sleep 1  # past the fade-in, well inside the 3 s hold
python3 "$root/scripts/lib/xwd_to_png.py" "$screen" "$out/windows-overlay.png" 378 250 268 268
(cd "$win" && wine skyramp-ctl.exe close) || true
echo "saved $out/windows-overlay.png"

(cd "$win" && wine show-dialog.exe VmInstallDrv.exe 102 &)
"$xshot" "VEMO Install Channel Driver" "$out/windows-installdrv-102.png" --frame --delay 1500 \
  --timeout 20000 --key Escape
echo "saved $out/windows-installdrv-102.png"

(cd "$win" && wine flash-host.exe check >/dev/null 2>&1 &)
"$xshot" Warning "$out/windows-flash-101.png" --frame --delay 1500 --timeout 20000 --key Escape
echo "saved $out/windows-flash-101.png"
wineserver -w
