#!/usr/bin/env bash
# Runs the README's two commands in a root of another Debian release, as a new user there
# would meet them:
#   bash scripts/test-debian-release.sh trixie            # the demo, then every test
#   bash scripts/test-debian-release.sh trixie -- CMD...  # another command in the project copy
#
# The root is made once with debootstrap (minbase) from the package archive this machine
# already uses (the first URI of its apt sources that serves its own release; MIRROR= names
# another), and kept outside the project, in /var/tmp/skyramp-releases/<RELEASE> (or
# $RELEASE_ROOTS/<RELEASE>), for later runs; FRESH=1 makes it again.
# Each run puts a fresh copy of the project's files (what git tracks, as they are in the work
# tree) in the root's /skyramp and runs the command there under chroot, with /proc, /sys,
# /dev and /dev/pts of this machine. The command installs what it needs inside the root with
# apt-get, exactly as the README says. Needs root (debootstrap, mount, chroot) and the network.
# The output is kept in build-release-<RELEASE>/run.log; the last lines are its summary.
set -euo pipefail
project=$(cd "$(dirname "$0")/.." && pwd)
release=${1:-}
[ -n "$release" ] || {
  echo "usage: scripts/test-debian-release.sh RELEASE [-- COMMAND...]   (RELEASE: trixie, bookworm, ...)" >&2
  exit 2
}
shift
if [ "${1:-}" = -- ]; then
  shift
fi
if [ $# -eq 0 ]; then
  set -- bash -c 'bash scripts/demo.sh && bash scripts/test.sh'
fi
[ "$(id -u)" -eq 0 ] || {
  echo "test-debian-release.sh: needs root (debootstrap, mount and chroot); run it with sudo" >&2
  exit 2
}

# The root lies outside the project: while a run has this machine's /dev and /sys inside it, a
# search or a clean of the project's folders must not walk into them.
target=${RELEASE_ROOTS:-/var/tmp/skyramp-releases}/$release
folder=$project/build-release-$release
log=$folder/run.log
mkdir -p "$folder" "$(dirname "$target")"

# The archive this machine installs its own release from: apt's policy lists each source as
# "<priority> <uri> <suite>/<component> <arch> Packages".
own_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  apt-cache policy | awk -v suite="$codename/main" '$3 == suite && $2 ~ /^https?:/ { print $2; exit }'
}
mirror=${MIRROR:-$(own_mirror)}
[ -n "$mirror" ] || {
  echo "test-debian-release.sh: no Debian archive among this machine's apt sources; name one with MIRROR=" >&2
  exit 2
}

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT
# What an earlier run left mounted when it was killed (deepest first), before anything is
# removed or mounted again.
while read -r point; do
  umount -l "$point" 2>/dev/null || true
done < <(findmnt -rn -o TARGET | awk -v root="$target/" 'index($0, root) == 1' | sort -r)
bind() {  # bind <source> <folder in the root>
  mkdir -p "$target$2"
  mount --bind "$1" "$target$2"
  mounted+=("$target$2")
}

if [ "${FRESH:-0}" = 1 ] || [ ! -e "$target/.skyramp-root-complete" ]; then
  command -v debootstrap >/dev/null || {
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends debootstrap
  }
  rm -rf "$target"
  echo "==== debootstrap --variant=minbase $release from $mirror"
  debootstrap --variant=minbase "$release" "$target" "$mirror"
  # The release's updates beside its main suite; security updates come from the archive's
  # sibling folder (deb.debian.org/debian-security) where the mirror has one.
  {
    echo "deb $mirror $release main"
    echo "deb $mirror $release-updates main"
    case "$mirror" in
      */debian | */debian/) echo "deb ${mirror%/}-security $release-security main" ;;
    esac
  } >"$target/etc/apt/sources.list"
  touch "$target/.skyramp-root-complete"
fi

echo "==== $(. "$target/etc/os-release" && echo "$PRETTY_NAME") in $target"
cp /etc/resolv.conf "$target/etc/resolv.conf"
mount -t proc proc "$target/proc"
mounted+=("$target/proc")
bind /sys /sys
bind /dev /dev
bind /dev/pts /dev/pts
mkdir -p "$target/dev/shm"
mount -t tmpfs -o mode=1777 shm "$target/dev/shm"
mounted+=("$target/dev/shm")

# A fresh copy of the project: the tracked files as they are in this work tree.
rm -rf "$target/skyramp"
mkdir -p "$target/skyramp"
git -C "$project" ls-files -z --cached --others --exclude-standard |
  (cd "$project" && xargs -0 tar --ignore-failed-read -cf - 2>/dev/null) |
  tar -xf - -C "$target/skyramp"

# What shortens or steers a run here steers it there too.
passed=()
for name in JOBS FUZZ_SECONDS SKIP_WINDOWS SKIP_SANITIZERS SKIP_FUZZ SKIP_PACKAGERS \
  SKYRAMP_WINDOWS_ARCH CCACHE_DISABLE CI; do
  [ -z "${!name:-}" ] || passed+=("$name=${!name}")
done

echo "==== in $release: $*"
set +e
chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "${passed[@]}" \
  bash -c 'cd /skyramp && exec "$@"' bash "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
echo "==== $release: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (exit $status)"); the output is in $log"
exit "$status"
