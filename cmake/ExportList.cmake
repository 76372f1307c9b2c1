# skyramp_read_export_list(<file> <variable>): the names of an export list file (one per line
# in ordinal order, "#" starts a comment) as a list.
function(skyramp_read_export_list file variable)
  file(STRINGS ${file} lines)
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND names "${line}")
    endif()
  endforeach()
  set(${variable} ${names} PARENT_SCOPE)
endfunction()
