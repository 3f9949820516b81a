# The plugin package (a zip archive) given for PLUGIN: one message that says to unpack it and which
# library of it this machine loads, exit 1, nothing on standard output.
#
#   cmake -DPROGRAM=... -DPROJECT=file -DWORK=dir -DLIBRARY="Build Resources/..." [-DEMULATOR="x|y"] -P package_given.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/QVZURLLoading/Build\ Resources)
file(WRITE "${WORK}/QVZURLLoading/Build Resources/README" "not a library\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf QVZURLLoading.xojo_plugin --format=zip QVZURLLoading
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE zipped)
execute_process(COMMAND ${emulator} ${PROGRAM} audit QVZURLLoading.xojo_plugin ${PROJECT} WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "\r\n" "\n" err "${err}")
set(want "plugin-host: 'QVZURLLoading.xojo_plugin' is a zip archive (a .xojo_plugin package?), not a library: unpack it (unzip, or tar -xf on Windows) and give its QVZURLLoading/${LIBRARY}\n")
if(NOT zipped EQUAL 0 OR NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err STREQUAL want)
  message(FATAL_ERROR "exit ${status} (expected 1), standard output:\n${out}\nstandard error:\n${err}\nexpected:\n${want}")
endif()
