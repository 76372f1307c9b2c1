# Which Windows the Windows tests run as. Sourced by scripts/test-windows.sh.
#
# 32-bit Wine needs a kernel that runs 32-bit programs; some 64-bit kernels do not (no IA-32
# emulation: "Exec format error"). windows_arch asks the kernel by running a tiny static 32-bit
# program and checking that it really ran (its output, not only its exit status), and sets:
#   windows_arch    i686 where 32-bit programs run, otherwise x86_64
#   windows_reason  why, for the one line the script prints
# SKYRAMP_WINDOWS_ARCH=i686 or =x86_64 chooses without asking (to try the 64-bit path on a
# machine that runs both).

# True when the kernel runs a static 32-bit x86 program. Needs binutils (as, ld).
runs_32bit_programs() {
  local dir status output
  dir=$(mktemp -d)
  cat >"$dir/probe.s" <<'EOF'
        .globl _start
_start: movl $4, %eax           # write(1, text, 3)
        movl $1, %ebx
        movl $text, %ecx
        movl $3, %edx
        int $0x80
        movl $1, %eax           # exit(0)
        xorl %ebx, %ebx
        int $0x80
text:   .ascii "ran"
EOF
  if ! as --32 -o "$dir/probe.o" "$dir/probe.s" ||
    ! ld -m elf_i386 -static -o "$dir/probe" "$dir/probe.o"; then
    rm -rf "$dir"
    echo "windows-arch: cannot make the 32-bit probe (as and ld of binutils are needed)" >&2
    return 2
  fi
  status=0
  output=$("$dir/probe" 2>/dev/null) || status=$?
  rm -rf "$dir"
  [ "$status" = 0 ] && [ "$output" = ran ]
}

windows_arch() {
  case "${SKYRAMP_WINDOWS_ARCH:-}" in
    i686 | x86_64)
      windows_arch=$SKYRAMP_WINDOWS_ARCH
      windows_reason="SKYRAMP_WINDOWS_ARCH=$SKYRAMP_WINDOWS_ARCH"
      return 0
      ;;
    "") ;;
    *)
      echo "SKYRAMP_WINDOWS_ARCH must be i686 or x86_64, not \"$SKYRAMP_WINDOWS_ARCH\"" >&2
      return 2
      ;;
  esac
  local status=0
  runs_32bit_programs || status=$?
  case "$status" in
    0)
      windows_arch=i686
      windows_reason="this machine runs 32-bit programs"
      ;;
    1)
      windows_arch=x86_64
      windows_reason="this machine's kernel does not run 32-bit programs"
      ;;
    *) return "$status" ;;
  esac
}

# use_windows_wine <arch> <folder>: Wine for the Windows files of <arch>, in a prefix of their
# kind. For x86_64, "wine" becomes the 64-bit loader through a script in <folder> put first on
# PATH (so that programs such as timeout find it too): Debian's wine script prefers the 32-bit
# loader whenever wine32 is installed.
use_windows_wine() {
  if [ "$1" = i686 ]; then
    export WINEARCH=win32
    return 0
  fi
  export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64
  [ -x "$WINELOADER" ] || WINELOADER=$(command -v wine64)
  mkdir -p "$2"
  printf '#!/bin/sh\nexec %s "$@"\n' "$WINELOADER" >"$2/wine"
  chmod +x "$2/wine"
  export PATH=$2:$PATH
}
