# The Debian package: `cmake --build build --target deb` builds what is installed and makes
# build/skyramp_<version>_<arch>.deb with CPack. The runtime dependencies are computed from the
# programs' and libraries' needs (dpkg-shlibdeps); the maintainer scripts enable the user units
# for every user (deb-systemd-helper, as Debian's own packages do).
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyramp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Skyramp authors")
set(CPACK_PACKAGE_CONTACT "Skyramp maintainers <skyramp@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "performance level switch with an on-screen overlay")
set(CPACK_PACKAGE_DESCRIPTION
  "Skyramp switches the performance level of a desktop board with one touch:\n"
  "a hot key, the push switch of a companion PC case, or a request from another\n"
  "program. It writes the level into the firmware's item (the kernel's platform\n"
  "profile on Linux), drives the case over USB HID (open and close, LEDs, fan by\n"
  "temperature) and shows the new level as a fading overlay on the screen.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Data the programs open at run time: the overlay's fonts (DejaVu Sans; Wine's Tahoma is the
# face the program asks for first). The power-profile service is what the default backend
# switches levels through on a desktop. VmFlashInstall's prompt asks for Arial (Liberation
# Sans stands in) and writes its buttons in Chinese, which DejaVu lacks: without WenQuanYi
# Micro Hei (or another CJK face) they show as boxes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wine, power-profiles-daemon, fonts-liberation, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xcompmgr | picom")
# The autostart entry lies in /etc: a configuration file the administrator may change.
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "/etc/xdg/autostart/skyramp.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst
  ${CMAKE_SOURCE_DIR}/packaging/postrm ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR and the prefix /usr, so that the install rules see the package's
# prefix (the udev rule's and the autostart entry's places depend on it).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_FILE_NAME_PREFIX "")
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)

add_custom_target(deb
  COMMAND cpack -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Debian package"
  VERBATIM)
add_dependencies(deb installable)
