# The flags of a Debian package with every hardening feature, as debhelper hands them to CMake:
# build type None, DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags, CPPFLAGS inside
# CFLAGS and CXXFLAGS (CMake reads no CPPFLAGS). Given as cache entries, so that an existing
# build folder takes them too. Source it; then configure with "${debian_cmake_flags[@]}" and
# check a build with check_hardening FOLDER.
debian_flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
debian_cmake_flags=(
  -DCMAKE_BUILD_TYPE=None
  "-DCMAKE_C_FLAGS=$(debian_flag CFLAGS) $(debian_flag CPPFLAGS)"
  "-DCMAKE_CXX_FLAGS=$(debian_flag CXXFLAGS) $(debian_flag CPPFLAGS)"
  "-DCMAKE_EXE_LINKER_FLAGS=$(debian_flag LDFLAGS)"
  "-DCMAKE_SHARED_LINKER_FLAGS=$(debian_flag LDFLAGS)"
  "-DCMAKE_MODULE_LINKER_FLAGS=$(debian_flag LDFLAGS)")

# Fails unless the program of FOLDER/bin is linked with -z now and RELRO, and the program or its
# libraries call the stack protector and fortified functions. (Each tool's output is taken
# whole before it is searched: grep -q stopping early would end the tool with SIGPIPE, which
# pipefail reports as a failure.)
check_hardening() {
  local program=$1/bin/skyramp dynamic segments symbols
  dynamic=$(readelf -d "$program")
  segments=$(readelf -l "$program")
  symbols=$(nm -D "$1"/bin/*.so "$program" 2>/dev/null || true)
  grep -q 'BIND_NOW' <<<"$dynamic" || { echo "$program: not linked with -z now"; return 1; }
  grep -q 'GNU_RELRO' <<<"$segments" || { echo "$program: no RELRO segment"; return 1; }
  grep -q '__stack_chk_fail' <<<"$symbols" ||
    { echo "$1: no stack protector in the program or its libraries"; return 1; }
  grep -q '__[a-z_]*_chk@' <<<"$symbols" ||
    { echo "$1: no fortified calls in the program or its libraries"; return 1; }
  echo "$1: the program and its libraries are hardened (BIND_NOW, RELRO, stack protector, fortified calls)"
}
