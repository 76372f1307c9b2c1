#!/usr/bin/env bash
# Builds the Debian package of the build folder $1 (version $2), lists its contents and checks
# them, runs lintian (no errors), checks the user units with systemd-analyze, and runs the
# programs from a `dpkg -x` root on the simulated board with a fresh prefix.
set -euo pipefail
build=$1
version=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
arch=$(dpkg --print-architecture)
deb=$build/skyramp_${version}_${arch}.deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

echo "== building the package"
rm -f "$deb"
cmake --build "$build" --target deb >"$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"
  fail "the deb target did not build"
}
[ -f "$deb" ] || fail "no $deb"

echo "== its contents"
dpkg-deb -c "$deb" | awk '{print $6, $7, $8}' | sed 's|^\./||' | tee "$work/contents"
for path in \
  usr/bin/skyramp usr/bin/skyramp-ctl usr/bin/skyramp-bios usr/bin/vmsyssvr \
  usr/lib/skyramp/skyramp usr/lib/skyramp/skyramp-ctl usr/lib/skyramp/skyramp-bios \
  usr/lib/skyramp/vmsyssvr usr/lib/skyramp/libskyplatform.so usr/lib/skyramp/vmacpi.so \
  usr/lib/skyramp/VEMOSERVICE.so usr/lib/skyramp/HidLink.so usr/lib/skyramp/KeyTap32.so \
  usr/lib/skyramp/TileToast.so usr/lib/skyramp/SensorLib.so usr/lib/skyramp/aaSensorLib.so \
  usr/lib/udev/rules.d/70-skyramp-hidlink.rules \
  usr/lib/systemd/user/skyramp.service usr/lib/systemd/user/vmsyssvr.service \
  etc/xdg/autostart/skyramp.desktop usr/share/doc/skyramp/copyright \
  usr/share/man/man1/skyramp.1.gz usr/share/man/man1/skyramp-ctl.1.gz \
  usr/share/man/man1/skyramp-bios.1.gz usr/share/man/man1/vmsyssvr.1.gz; do
  grep -q "^$path\( \|$\)" "$work/contents" || fail "the package lacks $path"
done
# The level pictures: every picture of Resource/, where the level slots' pictures lie
# (shared/level_slots.h; tests/shared checks that each is there).
for picture in "$source/Resource/"*.png; do
  [ -f "$picture" ] || fail "no level pictures in $source/Resource"
  path=usr/lib/skyramp/Resource/$(basename "$picture")
  grep -q "^$path\( \|$\)" "$work/contents" || fail "the package lacks $path"
done
for program in skyramp skyramp-ctl skyramp-bios vmsyssvr; do
  grep -qx "usr/bin/$program -> ../lib/skyramp/$program" "$work/contents" ||
    fail "usr/bin/$program is not a relative link into lib/skyramp"
done

echo "== its control data"
dpkg-deb -f "$deb" Package Version Architecture Depends | tee "$work/control"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libx11-6 libpng16-16 libfreetype6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library (computed by dpkg-shlibdeps)"
done
dpkg-deb -I "$deb" conffiles | grep -qx /etc/xdg/autostart/skyramp.desktop ||
  fail "the autostart entry is not a conffile"

if command -v lintian >/dev/null; then
  echo "== lintian"
  lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true
  lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
else
  echo "== lintian is not installed; not run"
fi

echo "== the unpacked root"
root=$work/root
dpkg -x "$deb" "$root"
export SKYRAMP_PREFIX=$work/prefix SKYRAMP_RUNTIME_DIR=$work/run XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$SKYRAMP_PREFIX" && mkdir -m 700 "$SKYRAMP_RUNTIME_DIR" "$XDG_RUNTIME_DIR"
unset DISPLAY
run() {
  printf '$ %s\n' "$*" >&2
  "$@"
}
# The simulated board, whatever this machine has (the default backend, auto, takes the
# machine's power-profile service or platform profile).
run "$root/usr/bin/skyramp-ctl" settings set backend simulated
run "$root/usr/bin/skyramp-ctl" --version | tee "$work/out"
head -n 1 "$work/out" | grep -qx "skyramp-ctl (Skyramp) $version" || fail "skyramp-ctl --version"
run "$root/usr/bin/skyramp-bios" get 0x0F080001 | tee "$work/out"
grep -qx '0x0F080001 = 0 (Ivy Bridge 3.4G)' "$work/out" || fail "skyramp-bios get on the simulated board"
run "$root/usr/bin/skyramp-bios" set 0x0F080001 2 >/dev/null
run "$root/usr/bin/skyramp-ctl" list | tee "$work/out"
grep -qx '\* 2: Ivy Bridge 4.2G' "$work/out" || fail "skyramp-ctl list marks the level set"
run "$root/usr/bin/skyramp-ctl" settings set hotkey.level0 Ctrl+Alt+1
grep -q '"1"=dword:06000031' "$SKYRAMP_PREFIX/system.reg" || fail "the setting is not in the hive"
for program in skyramp vmsyssvr; do
  "$root/usr/bin/$program" --version | head -n 1 | grep -qx "$program (Skyramp) $version" ||
    fail "$program --version from the unpacked root"
done
zcat "$root/usr/share/man/man1/skyramp-ctl.1.gz" | grep -q 'settings set NAME VALUE' ||
  fail "the manual page of skyramp-ctl is not made from its --help"

echo "== the user units"
grep -qx 'ExecStart=/usr/bin/skyramp' "$root/usr/lib/systemd/user/skyramp.service" ||
  fail "skyramp.service does not start /usr/bin/skyramp"
grep -qx 'WantedBy=graphical-session.target' "$root/usr/lib/systemd/user/skyramp.service" ||
  fail "skyramp.service is not started with the graphical session"
grep -qx 'PartOf=graphical-session.target' "$root/usr/lib/systemd/user/skyramp.service" ||
  fail "skyramp.service does not end with the graphical session"
grep -qx 'Wants=vmsyssvr.service' "$root/usr/lib/systemd/user/skyramp.service" ||
  fail "skyramp.service does not bring the service daemon"
grep -qx 'Exec=/usr/bin/skyramp' "$root/etc/xdg/autostart/skyramp.desktop" ||
  fail "the autostart entry does not start /usr/bin/skyramp"
dpkg-deb -I "$deb" postinst | grep -q 'deb-systemd-helper --user enable' ||
  fail "the package does not enable the user units"
if command -v systemd-analyze >/dev/null; then
  # The units as they are, with the programs' paths pointed into the unpacked root (verify
  # checks that the programs exist).
  mkdir "$work/units"
  for unit in skyramp.service vmsyssvr.service; do
    sed "s|=/usr/bin/|=$root/usr/bin/|" "$root/usr/lib/systemd/user/$unit" >"$work/units/$unit"
  done
  run systemd-analyze verify --man=no --user "$work/units/skyramp.service" \
    "$work/units/vmsyssvr.service" || fail "systemd-analyze verify"
else
  echo "systemd-analyze is not installed; the units are not verified"
fi
echo "== the package is sound: $deb"
