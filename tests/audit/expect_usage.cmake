# Runs plugin-host with ARGS ("a|b|c") and checks its exit status, that standard error matches MATCH
# and that nothing is written to standard output; with -DOUTPUT=1, that standard output matches MATCH.
#
#   cmake -DPROGRAM=... -DARGS=... -DSTATUS=n -DMATCH=regex [-DOUTPUT=1] [-DEMULATOR="x|y"] -P expect_usage.cmake
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(OUTPUT)
  set(err "${out}")
  set(out "")
endif()
if(NOT status EQUAL STATUS OR NOT err MATCHES "${MATCH}" OR NOT out STREQUAL "")
  message(FATAL_ERROR "plugin-host ${ARGS}: exit ${status} (expected ${STATUS}), standard error:\n${err}\n"
                      "expected to match: ${MATCH}\nstandard output:\n${out}")
endif()
