# Shared build rules: warnings, sanitizers, modules with export lists, tests, fuzzers.
include_guard(GLOBAL)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)

if(SKYRAMP_SANITIZE)
  set(_san -fsanitize=${SKYRAMP_SANITIZE} -fno-omit-frame-pointer)
  if(SKYRAMP_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize-recover=all)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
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

# skyramp_add_module(<target> NAME <file name without .so> SOURCES ... [EXPORTS <file>] [LIBS ...])
# A shared library that other programs load by its Windows module name ("HidLink.dll" is
# found as HidLink.so). Symbols are hidden unless exported; with EXPORTS, the list file names
# the exported functions in ordinal order and nothing else leaves the library.
function(skyramp_add_module target)
  cmake_parse_arguments(M "" "NAME;EXPORTS" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${M_NAME}
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LIBS})
  if(M_EXPORTS)
    set(list_file ${CMAKE_CURRENT_SOURCE_DIR}/${M_EXPORTS})
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.version)
    file(STRINGS ${list_file} lines)
    set(globals "")
    foreach(line ${lines})
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(STRIP "${line}" line)
      if(line)
        string(APPEND globals "    ${line};\n")
      endif()
    endforeach()
    file(WRITE ${script} "{\n  global:\n${globals}  local: *;\n};\n")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list_file})
    target_link_options(${target} PRIVATE -Wl,--version-script=${script})
  endif()
endfunction()

# skyramp_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [THREADS] [SERIAL])
# A GoogleTest executable; every test case becomes one CTest test. THREADS adds it to the
# ThreadSanitizer run (target thread_tests); SERIAL keeps its cases from running in parallel.
function(skyramp_add_test name)
  cmake_parse_arguments(T "THREADS;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels ${T_LABELS})
  if(T_THREADS)
    list(APPEND labels threads)
    set_property(GLOBAL APPEND PROPERTY SKYRAMP_THREAD_TESTS ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # gtest_discover_tests cannot pass a list as a property value (its second item would be read
  # as the next property's name), so the labels travel as one label, joined with ",": "ctest
  # -L threads" matches it, as -L takes a regular expression. Likewise one environment variable.
  list(JOIN labels "," labels)
  set(props LABELS "${labels}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "SKYRAMP_BIN_DIR=${SKYRAMP_BIN_DIR}")
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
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
