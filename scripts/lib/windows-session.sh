# A private X server whose screen is also a file, and a fresh Wine prefix, for the Windows
# tests and end-to-end runs. Source it after windows-arch.sh and wait.sh, then call
# windows_session_begin ARCH (i686 or x86_64: which Wine, scripts/lib/windows-arch.sh). It
# exports DISPLAY, the Wine variables, the prefix of the simulated board, and
# SKYRAMP_WINDOWS_SCREEN (the screen's XWD file), so that scripts started from here use the
# same session; everything ends, and its folder goes, when the calling script exits.

windows_session_end() {
  [ -n "${windows_session_xvfb:-}" ] && kill "$windows_session_xvfb" 2>/dev/null || true
  [ -n "${windows_session_work:-}" ] || return 0
  WINEPREFIX=$windows_session_work/wine wineserver -k 2>/dev/null || true
  rm -rf "$windows_session_work"
}

windows_session_begin() {
  windows_session_work=$(mktemp -d "${TMPDIR:-/tmp}/skyramp-wine.XXXXXX")
  windows_session_xvfb=
  trap windows_session_end EXIT
  local work=$windows_session_work
  use_windows_wine "$1" "$work/loader"
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export SKYRAMP_PREFIX=$work/prefix SKYRAMP_MESSAGEBOX=stderr SKYRAMP_DEBUG_OUTPUT=stderr
  mkdir -p "$work/screen"
  exec 3>"$work/display"
  # -fbdir: the screen is also a file (XWD), which the end-to-end runs read back.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -fbdir "$work/screen" >/dev/null 2>&1 &
  windows_session_xvfb=$!
  exec 3>&-
  wait_for_line "$work/display" '^[0-9]' 30
  export DISPLAY=":$(head -n1 "$work/display")"
  export SKYRAMP_WINDOWS_SCREEN=$work/screen/Xvfb_screen0
  wine wineboot -i >/dev/null 2>&1
  # A program that crashes ends with a backtrace on standard error instead of waiting on
  # Wine's crash dialog until the test's time runs out.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  windows_version win7
}

# windows_version win7|win10: the Windows that Wine says it is to programs of the prefix.
# Skyramp shows its levels as a toast on a system that reports version 6.2, which Windows 8
# and 10 report to a program without a compatibility manifest, and as the overlay on Windows 7.
# Wine 8 says Windows 7 by default, Wine 10 Windows 10; the session says Windows 7, so that
# every Wine shows the overlay, and a run that checks the toast says Windows 10.
windows_version() {
  wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$1" /f >/dev/null 2>&1
}
