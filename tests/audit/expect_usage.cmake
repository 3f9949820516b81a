# Runs plugin-host with ARGS ("a|b|c") and checks its exit status and that standard error matches MATCH.
#
#   cmake -DPROGRAM=... -DARGS=... -DSTATUS=n -DMATCH=regex [-DEMULATOR="x|y"] -P expect_usage.cmake
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
if(NOT status EQUAL STATUS OR NOT err MATCHES "${MATCH}" OR NOT out STREQUAL "")
  message(FATAL_ERROR "plugin-host ${ARGS}: exit ${status} (expected ${STATUS}), standard error:\n${err}\n"
                      "expected to match: ${MATCH}\nstandard output:\n${out}")
endif()
