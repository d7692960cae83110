# Runs tidy on every page of the given folders, for a CTest entry:
#   cmake -DTIDY=... "-DFOLDERS=a;b" -P tidy_pages.cmake
# "tidy -q -e" reports errors and warnings only and exits with 2 on errors.
# The warnings that remain are the page format's own (no DOCTYPE, "&nbsp"
# without ';', the BODY's colour attributes). Fails on any error, and when
# a folder holds no page.
if(NOT TIDY)
  message(FATAL_ERROR "tidy not found: install the Debian package tidy (scripts/setup)")
endif()
foreach(folder ${FOLDERS})
  file(GLOB pages ${folder}/*.htm)
  if(NOT pages)
    message(FATAL_ERROR "no pages in ${folder}")
  endif()
  foreach(page ${pages})
    execute_process(COMMAND ${TIDY} -q -e ${page} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc MATCHES "^[01]$")
      message(FATAL_ERROR "tidy (${rc}) on ${page}:\n${out}${err}")
    endif()
  endforeach()
endforeach()
