# Runs a program as CTest's own runner would not: checking both its exit
# status and its standard output. CTest ignores the status of a test that has
# a PASS_REGULAR_EXPRESSION.
#
#   cmake -DEMULATOR=wine -DPROGRAM=p.exe -DARGUMENTS="a;b" -DSTATUS=0 -DPATTERN=regex -P run_and_match.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGUMENTS}
  INPUT_FILE /dev/null OUTPUT_VARIABLE output RESULT_VARIABLE status)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, not ${STATUS}; standard output:\n${output}")
endif()
if(NOT output MATCHES "${PATTERN}")
  message(FATAL_ERROR "standard output does not match ${PATTERN}:\n${output}")
endif()
