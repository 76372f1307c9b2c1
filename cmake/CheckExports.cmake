# cmake -DNM=<nm> -DMODULE=<shared object> -DEXPORTS=<export list> -P CheckExports.cmake
# Fails unless the symbols the module defines in its dynamic symbol table are exactly the names
# of the export list (one per line, "#" starts a comment).
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_output}")
set(defined "")
foreach(line ${nm_lines})
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^ ]+)$")
    list(APPEND defined "${CMAKE_MATCH_1}")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)
skyramp_read_export_list(${EXPORTS} expected)

list(SORT defined)
list(SORT expected)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "${MODULE} defines\n  ${defined}\nbut its export list names\n  ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "${MODULE}: exactly the ${count} exports of its list")
