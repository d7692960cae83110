# Runs the script compiler kscc as a user does, for a CTest entry:
#   cmake -DKSCC=... -DSOURCE=... -DEXPECT_RC=0|1 -DEXPECT=regex
#         [-DOUT=pool -DKDUMP=... -DEXPECT_DUMP=regex] -P kscc_run.cmake
# Fails unless kscc exits with EXPECT_RC and its output matches EXPECT; with
# OUT, kdump must then list the saved pool matching EXPECT_DUMP.
set(args ${SOURCE})
if(OUT)
  file(REMOVE ${OUT})
  set(args -o ${OUT} ${SOURCE})
endif()
execute_process(COMMAND ${KSCC} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL EXPECT_RC)
  message(FATAL_ERROR "kscc exited with ${rc}, not ${EXPECT_RC}:\n${out}${err}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "kscc said:\n${out}\nexpected: ${EXPECT}")
endif()
if(OUT)
  execute_process(COMMAND ${KDUMP} ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE dump)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "${EXPECT_DUMP}")
    message(FATAL_ERROR "kdump (${rc}) listed:\n${dump}\nexpected: ${EXPECT_DUMP}")
  endif()
endif()
