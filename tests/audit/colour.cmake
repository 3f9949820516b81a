# Levels in colour on a terminal (a pseudo-terminal made by script(1)), none with NO_COLOR set, none
# when standard output is a pipe or --output names a file.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DPROJECT=file -DWORK=dir -P colour.cmake
find_program(SCRIPT script REQUIRED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(ASCII 27 esc)
foreach(format text gcc)
  set(command "'${PROGRAM}' audit '${PLUGIN}' '${PROJECT}' --format ${format}")
  execute_process(COMMAND env -u NO_COLOR TERM=xterm ${SCRIPT} -qec "${command}" /dev/null OUTPUT_VARIABLE terminal)
  execute_process(COMMAND env NO_COLOR=1 TERM=xterm ${SCRIPT} -qec "${command}" /dev/null OUTPUT_VARIABLE no_colour)
  execute_process(COMMAND env -u NO_COLOR TERM=xterm ${SCRIPT} -qec "${command} --output '${WORK}/report'" /dev/null
                  OUTPUT_VARIABLE to_file)
  file(READ ${WORK}/report in_file)
  execute_process(COMMAND env -u NO_COLOR TERM=xterm ${PROGRAM} audit ${PLUGIN} ${PROJECT} --format ${format}
                  OUTPUT_VARIABLE piped)
  if(NOT terminal MATCHES "${esc}\\[1;33mwarning${esc}\\[0m" OR NOT terminal MATCHES "${esc}\\[1;36mnote${esc}\\[0m")
    message(FATAL_ERROR "${format} on a terminal has no coloured levels:\n${terminal}")
  endif()
  foreach(case no_colour in_file piped)
    if("${${case}}" MATCHES "${esc}" OR NOT "${${case}}" MATCHES "warning")
      message(FATAL_ERROR "${format}, ${case}: escape sequences, or no report:\n${${case}}")
    endif()
  endforeach()
endforeach()
