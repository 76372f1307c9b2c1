# The Windows resources of the deliverables: version information, manifests (execution level
# and version 6 of the common controls), icon 128 and the dialogs of the two tools. Included
# by the top-level CMakeLists once the targets exist.
set(_resources ${CMAKE_SOURCE_DIR}/platform/user32/win32/resources)
set(_generated ${CMAKE_BINARY_DIR}/resources)

# skyramp_windows_resources(<target> NAME <name> FILE <file name> VERSION <a.b.c.d>
#   DESCRIPTION <text> [LEVEL <asInvoker|requireAdministrator>] [RC <own .rc files>...])
function(skyramp_windows_resources target)
  cmake_parse_arguments(R "" "NAME;FILE;VERSION;DESCRIPTION;LEVEL" "RC" ${ARGN})
  set(NAME ${R_NAME})
  set(FILE ${R_FILE})
  set(VERSION ${R_VERSION})
  set(DESCRIPTION ${R_DESCRIPTION})
  set(LEVEL ${R_LEVEL})
  string(REPLACE "." "," VERSION_COMMAS "${R_VERSION}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(FILETYPE VFT_APP)
  else()
    set(FILETYPE VFT_DLL)
  endif()
  set(sources "")
  if(R_VERSION)
    configure_file(${_resources}/version.rc.in ${_generated}/${target}_version.rc @ONLY)
    list(APPEND sources ${_generated}/${target}_version.rc)
  endif()
  if(R_LEVEL)
    configure_file(${_resources}/common_controls.manifest.in ${_generated}/${target}.manifest @ONLY)
    # Resource 1 of type RT_MANIFEST (24): the manifest of a program.
    file(WRITE ${_generated}/${target}_manifest.rc "1 24 \"${_generated}/${target}.manifest\"\n")
    list(APPEND sources ${_generated}/${target}_manifest.rc)
  endif()
  foreach(rc ${R_RC})
    list(APPEND sources ${_resources}/${rc})
  endforeach()
  target_sources(${target} PRIVATE ${sources})
endfunction()

enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${_resources}")

set_target_properties(skyramp PROPERTIES OUTPUT_NAME Skyramp)
skyramp_windows_resources(skyramp NAME Skyramp FILE Skyramp.exe VERSION 1.0.0.0
  DESCRIPTION "Skyramp" LEVEL asInvoker RC Skyramp.rc)
skyramp_windows_resources(VmSysHelper NAME VmSysHelper FILE VmSysHelper.dll VERSION 1.2.0.2
  DESCRIPTION "VmSysHelper")
skyramp_windows_resources(VmInstallDrv NAME VmInstallDrv FILE VmInstallDrv.exe VERSION 2.0.0.3
  DESCRIPTION "VEMO Install Channel Driver" LEVEL requireAdministrator RC VmInstallDrv.rc)
skyramp_windows_resources(flashcheck_module RC VmFlashInstall.rc)

# What the Windows files must show: VmSysHelper's and the ACPI stand-in's exports at the
# ordinals of their lists, and Skyramp importing the ACPI stand-in's operations by ordinal.
enable_testing()
skyramp_add_windows_export_test(VmSysHelper)
skyramp_add_windows_export_test(vmacpi)
skyramp_add_ordinal_import_test(skyramp_imports_vmacpi_by_ordinal skyramp VMACPI.DLL
  1 2 3 5 6 7 9 10 11)
