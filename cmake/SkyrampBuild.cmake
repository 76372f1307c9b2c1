# Shared build rules: warnings, sanitizers, modules with export lists, tests, fuzzers.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
# Warnings stop the build only where the project's own scripts ask for it (scripts/test.sh):
# a packager's compiler, flags or optimisation level may warn where ours does not.
if(SKYRAMP_WERROR)
  add_compile_options(-Werror)
endif()

# The builds that exist to check the code (sanitizers, fuzzing, the Windows build under Wine)
# compile each target's sources a batch at a time: the headers (the standard library's,
# GoogleTest's, the system's) are then read once per batch instead of once per source, which
# more than halves their compile time. The plain and Release builds compile source by source, as
# packagers do, and so still catch a source that lacks an include. Names at file scope (also in
# anonymous namespaces) must therefore differ between the sources of one target; a source that
# cannot share a batch carries SKIP_UNITY_BUILD_INCLUSION, with the reason beside it.
if(SKYRAMP_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsBuild.cmake)
endif()

if(SKYRAMP_SANITIZE)
  set(_san -fsanitize=${SKYRAMP_SANITIZE} -fno-omit-frame-pointer)
  if(SKYRAMP_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

if(SKYRAMP_FUZZ)
  # Coverage counters in every library a fuzz target links, not only in the target itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Folder names that hold one CMakeLists.txt each (tests/<component>, bench/..., fuzz/...).
function(skyramp_add_subfolders parent)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${parent}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# skyramp_add_module(<target> NAME <file name without .so> SOURCES ... [EXPORTS <file>] [LIBS ...]
#                    [WINDOWS_FILE <file name>] [IMPORT_BY_ORDINAL])
# A shared library that other programs load by its Windows module name ("HidLink.dll" is
# found as HidLink.so). Symbols are hidden unless exported; with EXPORTS, the list file names
# the exported functions in ordinal order and nothing else leaves the library. On Windows the
# library is <NAME>.dll (or WINDOWS_FILE), its exports get the ordinals of the list, and with
# IMPORT_BY_ORDINAL the modules that link it import them by ordinal (WindowsBuild.cmake).
function(skyramp_add_module target)
  cmake_parse_arguments(M "IMPORT_BY_ORDINAL" "NAME;EXPORTS;WINDOWS_FILE" "SOURCES;LIBS" ${ARGN})
  if(WIN32)
    skyramp_add_windows_module(${ARGV})
    return()
  endif()
  add_library(${target} SHARED ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${M_NAME}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  if(M_EXPORTS)
    set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${M_EXPORTS})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
    skyramp_read_export_list(${list_file} names)
    set(globals "")
    foreach(name ${names})
      string(APPEND globals "    ${name};\n")
    endforeach()
    file(WRITE ${script} "{\n  global:\n${globals}  local: *;\n};\n")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
    set_property(TARGET ${target} PROPERTY SKYRAMP_EXPORTS_FILE ${list_file})
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  endif()
endfunction()

# skyramp_add_export_test(<module target>): a test that the module's dynamic symbol table
# defines exactly the names of its export list (nm -D --defined-only), nothing more or less.
function(skyramp_add_export_test target)
  if(WIN32)
    skyramp_add_windows_export_test(${target})
    return()
  endif()
  get_target_property(list_file ${target} SKYRAMP_EXPORTS_FILE)
  add_test(NAME ${target}_exports
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${target}>
            -DEXPORTS=${list_file} -P ${CMAKE_SOURCE_DIR}/cmake/CheckExports.cmake)
  set_tests_properties(${target}_exports PROPERTIES LABELS exports)
endfunction()

# skyramp_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [THREADS] [SERIAL])
# A GoogleTest executable; every test case becomes one CTest test. THREADS adds it to the
# ThreadSanitizer run (target thread_tests); SERIAL keeps its cases from running in parallel.
function(skyramp_add_test name)
  cmake_parse_arguments(T "THREADS;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(WIN32)
    skyramp_add_windows_test(${ARGV})
    return()
  endif()
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${SKYRAMP_TEST_COMPILE_OPTIONS})
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY SKYRAMP_THREAD_TESTS ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(T_SERIAL)
    set(serial "RUN_SERIAL TRUE")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  # Properties whose values are lists (several labels, several environment variables) do not
  # survive gtest_discover_tests's PROPERTIES, so they are set by a file that ctest reads after
  # the discovered tests exist.
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${properties_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\" TIMEOUT ${T_TIMEOUT}\n"
    "    ENVIRONMENT \"SKYRAMP_BIN_DIR=${SKYRAMP_BIN_DIR};SKYRAMP_SOURCE_DIR=${CMAKE_SOURCE_DIR}\" ${serial})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
  set_property(GLOBAL APPEND PROPERTY SKYRAMP_ALL_TESTS ${name})
endfunction()

# skyramp_add_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer target, built with clang
# and SKYRAMP_FUZZ=ON; scripts/test.sh runs every one for a short time.
function(skyramp_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY SKYRAMP_FUZZERS ${name})
endfunction()

# Targets that build one group of executables: thread_tests (the ThreadSanitizer run) and
# fuzzers. Called once, at the end of the top-level CMakeLists.
function(skyramp_finish_groups)
  get_property(thread_tests GLOBAL PROPERTY SKYRAMP_THREAD_TESTS)
  add_custom_target(thread_tests)
  if(thread_tests)
    add_dependencies(thread_tests ${thread_tests})
  endif()
  get_property(fuzzers GLOBAL PROPERTY SKYRAMP_FUZZERS)
  add_custom_target(fuzzers)
  if(fuzzers)
    add_dependencies(fuzzers ${fuzzers})
    string(REPLACE ";" "\n" fuzz_list "${fuzzers}")
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/list.txt "${fuzz_list}\n")
  endif()
endfunction()
