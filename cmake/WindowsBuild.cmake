# The Windows build (cmake/toolchains/mingw-i686.cmake, or mingw-x86_64.cmake for the same
# code as 64-bit Windows): modules as DLLs whose exports carry
# the ordinals of their export lists, import libraries by ordinal, version resources, the
# GNU C++ runtime beside the programs, and GoogleTest built from Debian's sources with the
# cross compiler. The tests run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), one process per
# test executable.
include_guard(GLOBAL)

find_program(SKYRAMP_DLLTOOL NAMES ${MINGW_TRIPLE}-dlltool REQUIRED)
# The export and import checks read the modules' tables with cmake/pe_tables.py.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Windows APIs of Windows 7 and later; Unicode everywhere.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 UNICODE _UNICODE NOMINMAX)
# Floating point in SSE2 registers: a double is an IEEE double as on x86-64, not the x87's
# 80-bit number, so arithmetic that the system fixes in double precision (the soft 24-bit
# blend) gives the same results on both builds. Every processor Windows 7 runs on has SSE2.
add_compile_options(-msse2 -mfpmath=sse)

# The GNU C++ runtime is shared by every module of a process (one heap, one set of type
# information): its DLLs lie beside the programs. GCC's own runtime unwinds with DWARF tables
# on 32-bit Windows and with the system's SEH tables on 64-bit Windows.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SKYRAMP_LIBGCC_DLL libgcc_s_seh-1.dll)
else()
  set(SKYRAMP_LIBGCC_DLL libgcc_s_dw2-1.dll)
endif()
set(_runtime_dlls "")
foreach(dll libstdc++-6.dll ${SKYRAMP_LIBGCC_DLL} libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    foreach(candidate /usr/${MINGW_TRIPLE}/lib/${dll} /usr/lib/gcc/${MINGW_TRIPLE}/12-posix/${dll})
      if(EXISTS ${candidate})
        set(path ${candidate})
      endif()
    endforeach()
  endif()
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found")
  endif()
  list(APPEND _runtime_dlls ${path})
endforeach()
file(MAKE_DIRECTORY ${SKYRAMP_BIN_DIR})
file(COPY ${_runtime_dlls} DESTINATION ${SKYRAMP_BIN_DIR})

# Wine finds the DLLs of bin/ for programs started from elsewhere (the tests) through WINEPATH.
string(REPLACE "/" "\\\\" _bin_windows "Z:${SKYRAMP_BIN_DIR}")
set(SKYRAMP_WINEPATH "${_bin_windows}")

if(SKYRAMP_TESTS)
  set(SKYRAMP_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian: googletest)")
  get_directory_property(_saved_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${SKYRAMP_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_saved_options}")
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()

# The .def file of a module: its exports by name at the ordinals of the list (1, 2, ...).
# With noname, the names are left out: an import library made from it imports by ordinal.
function(_skyramp_write_def file library names noname)
  set(text "LIBRARY \"${library}\"\nEXPORTS\n")
  set(ordinal 1)
  foreach(name ${names})
    if(noname)
      string(APPEND text "  ${name} @${ordinal} NONAME\n")
    else()
      string(APPEND text "  ${name} @${ordinal}\n")
    endif()
    math(EXPR ordinal "${ordinal} + 1")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

function(skyramp_add_windows_module target)
  cmake_parse_arguments(M "IMPORT_BY_ORDINAL" "NAME;EXPORTS;WINDOWS_FILE" "SOURCES;LIBS" ${ARGN})
  if(M_WINDOWS_FILE)
    get_filename_component(output_name ${M_WINDOWS_FILE} NAME_WE)
    get_filename_component(suffix ${M_WINDOWS_FILE} EXT)
    set(file_name ${M_WINDOWS_FILE})
  else()
    set(output_name ${M_NAME})
    set(suffix ".dll")
    set(file_name ${M_NAME}.dll)
  endif()
  set(def_sources "")
  if(M_EXPORTS)
    set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${M_EXPORTS})
    skyramp_read_export_list(${list_file} names)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    _skyramp_write_def(${def} ${file_name} "${names}" FALSE)
    set(def_sources ${def})
  endif()
  add_library(${target} SHARED ${M_SOURCES} ${def_sources})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "${suffix}" OUTPUT_NAME ${output_name}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  if(M_EXPORTS)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
    set_property(TARGET ${target} PROPERTY SKYRAMP_EXPORTS_FILE ${list_file})
    if(M_IMPORT_BY_ORDINAL)
      # The import library that the linker wrote imports by name; it is replaced by one that
      # imports by ordinal, so every module linking this one binds its exports by number.
      set(ordinal_def ${CMAKE_CURRENT_BINARY_DIR}/${target}-ordinals.def)
      _skyramp_write_def(${ordinal_def} ${file_name} "${names}" TRUE)
      add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${SKYRAMP_DLLTOOL} -d ${ordinal_def} -D ${file_name}
                -l $<TARGET_LINKER_FILE:${target}>
        COMMENT "Import library of ${file_name} by ordinal" VERBATIM)
    endif()
  endif()
endfunction()

# A test that the module's export table holds exactly the names of its list, each
# at the ordinal of its place in the list.
function(skyramp_add_windows_export_test target)
  get_target_property(list_file ${target} SKYRAMP_EXPORTS_FILE)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DMODULE=$<TARGET_FILE:${target}>
            -DEXPORTS=${list_file} -P ${CMAKE_SOURCE_DIR}/cmake/CheckPeExports.cmake)
  set_tests_properties(${target}_exports PROPERTIES LABELS exports)
endfunction()

# A test that the reader of the export and import checks (cmake/pe_tables.py) refuses damaged
# copies of the module as malformed instead of failing otherwise.
function(skyramp_add_pe_reader_test target)
  add_test(NAME pe_tables_reader
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/pe_tables_test.py $<TARGET_FILE:${target}>)
  set_tests_properties(pe_tables_reader PROPERTIES LABELS exports)
endfunction()

# A test of the wrapper that runs the Windows test programs (cmake/run_windows_test.sh), with
# a stand-in for Wine.
function(skyramp_add_windows_runner_test)
  add_test(NAME run_windows_test_wrapper
    COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/run_windows_test_test.sh)
  set_tests_properties(run_windows_test_wrapper PROPERTIES LABELS windows)
endfunction()

# A test that a program imports the named module by ordinal only, and these ordinals.
function(skyramp_add_ordinal_import_test name program module)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DPYTHON=${Python3_EXECUTABLE} -DPROGRAM=$<TARGET_FILE:${program}>
            -DMODULE=${module} "-DORDINALS=${ARGN}"
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckPeImports.cmake)
  set_tests_properties(${name} PROPERTIES LABELS exports)
endfunction()

# A GoogleTest executable run under Wine as one test (a Wine process per test case would cost
# a fraction of a second each).
function(skyramp_add_windows_test name)
  cmake_parse_arguments(T "THREADS;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${SKYRAMP_TEST_COMPILE_OPTIONS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(SKYRAMP_WINE)
    # Through a wrapper that tells Wine's own crash at a process's end from a failure.
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/run_windows_test.sh
      ${SKYRAMP_WINE} $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS};windows" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "WINEPATH=${SKYRAMP_WINEPATH};SKYRAMP_BIN_DIR=${SKYRAMP_BIN_DIR};SKYRAMP_SOURCE_DIR=${CMAKE_SOURCE_DIR};SKYRAMP_MESSAGEBOX=stderr")
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  set_property(GLOBAL APPEND PROPERTY SKYRAMP_ALL_TESTS ${name})
endfunction()
