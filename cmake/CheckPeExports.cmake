# cmake -DPYTHON=<python3> -DMODULE=<dll> -DEXPORTS=<export list> -P CheckPeExports.cmake
# Fails unless the DLL's export table names exactly the functions of the export list, each at
# the ordinal of its place in the list (the first at 1). The table is read by pe_tables.py,
# whose output does not change with the installed binutils.
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/pe_tables.py exports ${MODULE}
  OUTPUT_VARIABLE table ERROR_VARIABLE reason RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not read the export table of ${MODULE}: ${reason}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(found "")
foreach(line ${lines})
  if(NOT line MATCHES "^([0-9]+) (.+)$")
    message(FATAL_ERROR "could not read the export table of ${MODULE}: the line \"${line}\"")
  endif()
  list(APPEND found "${CMAKE_MATCH_2}@${CMAKE_MATCH_1}")
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/ExportList.cmake)
skyramp_read_export_list(${EXPORTS} names)
set(expected "")
set(ordinal 1)
foreach(name ${names})
  list(APPEND expected "${name}@${ordinal}")
  math(EXPR ordinal "${ordinal} + 1")
endforeach()

# A module with no exports at all where its list names some was not built as a module with
# that list: a fault of the build, said as such rather than as a list of differences.
if(NOT found AND expected)
  message(FATAL_ERROR "could not read any export of ${MODULE}: it has no export table, but "
                      "its list ${EXPORTS} names ${expected}")
endif()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports (name@ordinal)\n  ${found}\nbut its export list says\n  ${expected}")
endif()
list(LENGTH expected count)
message(STATUS "${MODULE}: the ${count} exports of its list, at their ordinals: ${expected}")
