# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler (posix thread model). The
# same code as the 32-bit build; scripts/test-windows.sh uses it to run the Windows tests on
# machines whose kernel does not run 32-bit programs. The programs run under 64-bit Wine
# (wine64, which Debian keeps in /usr/lib/wine): ctest starts every test executable through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Not "wine": Debian's wine script prefers the 32-bit loader whenever wine32 is installed.
find_program(SKYRAMP_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(SKYRAMP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYRAMP_WINE})
endif()
