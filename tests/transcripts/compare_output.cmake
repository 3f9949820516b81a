# Runs a program and compares what it prints with a committed file.
#
#   cmake -DPROGRAM=... -DARGS="a|b|c" -DEXPECTED=file [-DEMULATOR="x|y"] [-DREGENERATE="text"]
#         [-DSTATUS=n] -P compare_output.cmake          (n: the exit status expected, 0 if not given)
string(REPLACE "|" ";" args "${ARGS}")
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} ${args}
                OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "${PROGRAM} ${ARGS} exited with ${status}:\n${errors}")
endif()
string(REPLACE "\r\n" "\n" actual "${actual}")
file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  get_filename_component(name "${EXPECTED}" NAME)
  set(written "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual")
  file(WRITE "${written}" "${actual}")
  message(FATAL_ERROR "${EXPECTED} differs from what the built plugin gives (written to ${written}).\n"
                      "Regenerate it with:\n  ${REGENERATE}")
endif()
