# What `cmake --install` puts where (Linux). The program folder, as Windows keeps it under
# Program Files: lib/skyramp/ holds skyramp with the modules it loads beside itself, the tools,
# the service daemon and Resource/; RUNPATH $ORIGIN lets them find each other wherever the
# tree is unpacked. bin/ holds relative links to the programs people run. The desktop files
# (systemd user units, XDG autostart entry) name the programs under the prefix the install
# runs with, so they are written at install time; so is the udev rule's place:
# lib/udev/rules.d under the prefix /usr, where Debian keeps packaged rules, /etc/udev/rules.d
# otherwise (udev reads no other place), or, for an install without the rights to /etc, under
# the prefix with a message where it belongs.
#
# `cmake --install` installs what was built: build first (the target `installable` builds
# exactly what is installed).
include_guard(GLOBAL)

set(SKYRAMP_INSTALL_DIR lib/skyramp)
set(SKYRAMP_INSTALLED_PROGRAMS skyramp skyramp-ctl skyramp-bios vmsyssvr)
set(SKYRAMP_INSTALLED_TARGETS ${SKYRAMP_INSTALLED_PROGRAMS} platform vmacpi vemoservice hidlink
  keytap tiletoast sensorlib aasensorlib VmSysHelper)
set(SKYRAMP_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS ${SKYRAMP_INSTALLED_TARGETS}
  RUNTIME DESTINATION ${SKYRAMP_INSTALL_DIR}
  LIBRARY DESTINATION ${SKYRAMP_INSTALL_DIR}
  COMPONENT skyramp)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/Resource/ DESTINATION ${SKYRAMP_INSTALL_DIR}/Resource
  COMPONENT skyramp FILES_MATCHING PATTERN "*.png")

# Files whose text names the installed programs: @SKYRAMP_BINDIR@ becomes <prefix>/bin when
# the install runs (so a package built for /usr names /usr/bin).
function(skyramp_install_with_bindir template destination name)
  install(CODE "
    file(READ \"${SKYRAMP_PACKAGING_DIR}/${template}\" text)
    string(REPLACE \"@SKYRAMP_BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/bin\" text \"\${text}\")
    set(staged \"${CMAKE_BINARY_DIR}/install-staging/${name}\")
    file(WRITE \"\${staged}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\" TYPE FILE
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"\${staged}\")
  " COMPONENT skyramp)
endfunction()

skyramp_install_with_bindir(skyramp.service.in lib/systemd/user skyramp.service)
skyramp_install_with_bindir(vmsyssvr.service.in lib/systemd/user vmsyssvr.service)
# /etc/xdg/autostart under the prefix /usr, <prefix>/etc/xdg/autostart otherwise.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(SKYRAMP_AUTOSTART_DIR /etc/xdg/autostart)
    set(SKYRAMP_UDEV_DIR /usr/lib/udev/rules.d)
  else()
    set(SKYRAMP_AUTOSTART_DIR \"\${CMAKE_INSTALL_PREFIX}/etc/xdg/autostart\")
    set(SKYRAMP_UDEV_DIR /etc/udev/rules.d)
    # An install without root (a prefix in the home folder) cannot reach /etc: the rule stays
    # under the prefix, and the install says where it belongs.
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT IS_DIRECTORY /etc/udev/rules.d)
      set(SKYRAMP_UDEV_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\")
    elseif(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      execute_process(COMMAND test -w /etc/udev/rules.d RESULT_VARIABLE not_writable)
      if(not_writable)
        set(SKYRAMP_UDEV_DIR \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\")
        message(STATUS \"The udev rule of the case controller belongs in /etc/udev/rules.d: \"
                \"copy \${SKYRAMP_UDEV_DIR}/70-skyramp-hidlink.rules there as root\")
      endif()
    endif()
  endif()
  file(READ \"${SKYRAMP_PACKAGING_DIR}/skyramp-autostart.desktop.in\" text)
  string(REPLACE \"@SKYRAMP_BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/bin\" text \"\${text}\")
  file(WRITE \"${CMAKE_BINARY_DIR}/install-staging/skyramp.desktop\" \"\${text}\")
  file(INSTALL DESTINATION \"\${SKYRAMP_AUTOSTART_DIR}\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${CMAKE_BINARY_DIR}/install-staging/skyramp.desktop\")
  file(INSTALL DESTINATION \"\${SKYRAMP_UDEV_DIR}\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${CMAKE_SOURCE_DIR}/hidlink/70-skyramp-hidlink.rules\")
" COMPONENT skyramp)

# bin/: relative links into the program folder.
foreach(program ${SKYRAMP_INSTALLED_PROGRAMS})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Installing: \${link} -> ../${SKYRAMP_INSTALL_DIR}/${program}\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK \"../${SKYRAMP_INSTALL_DIR}/${program}\" \"\${link}\" SYMBOLIC)
  " COMPONENT skyramp)
endforeach()

# Manual pages, made from each program's --help and --version by help2man, so that they say
# what the programs say.
find_program(SKYRAMP_HELP2MAN help2man)
find_program(SKYRAMP_GZIP gzip)
set(SKYRAMP_MAN_PAGES "")
if(SKYRAMP_HELP2MAN AND SKYRAMP_GZIP AND NOT CMAKE_CROSSCOMPILING)
  set(descriptions
    "skyramp=switch the performance level with one touch and show it"
    "skyramp-ctl=show and change Skyramp's level and settings"
    "skyramp-bios=list, read and write the board's BIOS items"
    "vmsyssvr=tell Skyramp of level changes made outside it")
  foreach(entry ${descriptions})
    string(REPLACE "=" ";" fields "${entry}")
    list(GET fields 0 program)
    list(GET fields 1 description)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SKYRAMP_HELP2MAN} --no-info --section=1 --name=${description}
              --output=${page} $<TARGET_FILE:${program}>
      COMMAND ${SKYRAMP_GZIP} -9nf ${page}
      DEPENDS ${program} skyramp_cli
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND SKYRAMP_MAN_PAGES ${page}.gz)
  endforeach()
  install(FILES ${SKYRAMP_MAN_PAGES} DESTINATION share/man/man1 COMPONENT skyramp)
else()
  message(STATUS "help2man not found: no manual pages (Debian package help2man)")
endif()
add_custom_target(man_pages DEPENDS ${SKYRAMP_MAN_PAGES})

# The changelog the package carries (compressed, as Debian wants it; a native package's is
# changelog.gz).
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog)
file(WRITE ${changelog}.in
  "skyramp (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- Skyramp maintainers <skyramp@example.org>  Thu, 17 Dec 2026 12:00:00 +0000\n")
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${changelog}.in ${changelog}
  COMMAND ${SKYRAMP_GZIP} -9nf ${changelog}
  DEPENDS ${changelog}.in VERBATIM)
add_custom_target(debian_changelog DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz ${SKYRAMP_PACKAGING_DIR}/copyright
  DESTINATION share/doc/skyramp COMPONENT skyramp)

# Everything the install takes, and nothing else.
add_custom_target(installable DEPENDS ${SKYRAMP_INSTALLED_TARGETS} level_pictures man_pages
  debian_changelog)
