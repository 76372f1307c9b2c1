# Installing Debian packages from the project's scripts. Source it after `set -euo pipefail`.

# missing_packages NAME...: sets the array missing to the names that no installed package has
# or provides. A provided name counts: since Debian 13's 64-bit time_t transition, libglib2.0-0
# and libpng16-16 are names that libglib2.0-0t64 and libpng16-16t64 provide. An architecture
# qualifier (wine32:i386) is left out of the comparison.
missing_packages() {
  local -A installed=()
  local name
  while read -r name; do
    installed[$name]=1
  done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' 2>/dev/null |
    awk '$1 ~ /^.i/ { gsub(/\([^)]*\)|,/, " "); for (i = 2; i <= NF; i++) print $i }')
  missing=()
  for name in "$@"; do
    [ -n "${installed[${name%%:*}]:-}" ] || missing+=("$name")
  done
}

# apt_install NAME...: installs the packages with apt-get, as root or through sudo.
apt_install() {
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  if [[ " $* " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "$@"
}
