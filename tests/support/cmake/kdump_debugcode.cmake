# Lists a pool holding compiled script classes with their debugging records
# through kdump, for a CTest entry:
#   cmake -DKDUMP=... -DFILE=... -P kdump_debugcode.cmake
# Fails unless kdump reads the file whole and lists at least one Debugcode
# after a Bytecode, and every Debugcode it lists there is a block that the
# block list names Debugcode under the same "#N" and size, with at least one
# line record.
execute_process(COMMAND ${KDUMP} ${FILE} RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kdump exited with ${rc}:\n${dump}${err}")
endif()
string(REGEX MATCHALL "\nDebugcode #[0-9]+: [0-9]+ bytes\n" heads "${dump}")
if(NOT heads)
  message(FATAL_ERROR "kdump listed no Debugcode:\n${dump}")
endif()
foreach(head IN LISTS heads)
  string(REGEX MATCH "#([0-9]+): ([0-9]+)" numbers "${head}")
  set(position ${CMAKE_MATCH_1})
  set(size ${CMAKE_MATCH_2})
  if(NOT dump MATCHES "\n  #${position} +@[0-9]+ +Debugcode +size ${size} ")
    message(FATAL_ERROR "Debugcode #${position} (${size} bytes) is no Debugcode block of the list:\n${dump}")
  endif()
  if(NOT dump MATCHES "\nDebugcode #${position}: ${size} bytes\n  byteCode [^\n]*\n  parent [^\n]*\n  filename [^\n]*\n  offSymInfo [^\n]*\n  lines \\(line, first, last\\): [1-9]")
    message(FATAL_ERROR "Debugcode #${position} has no line records:\n${dump}")
  endif()
endforeach()
