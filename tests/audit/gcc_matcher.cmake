# The gcc format read by a problem matcher, as a CI log reads it: each error and warning line
# matches the gcc problem matcher of GitHub Actions workflows (as in gcc-problem-matcher's
# gcc.json), spelled here in CMake's regex:
#   ^(.*):(\d+):(\d+):\s+(?:fatal\s+)?(warning|error):\s+(.*)$
# Its .* is greedy, as CMake's: a message holding ":N:N: " must not move the split. What it
# captures (the file opened from the directory the command ran in, line, column, level) and the
# [QVZnnn] at the end are those of the JSON report's reported uses.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DPROJECTS=dir -DNAME=fixture -DRUNIN=subfolder [-DEMULATOR=..] -P gcc_matcher.cmake
include(${CMAKE_CURRENT_LIST_DIR}/reported_uses.cmake)
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(here ${PROJECTS}/${RUNIN})
file(RELATIVE_PATH project ${here} ${PROJECTS}/${NAME}/${NAME}.xojo_project)
file(RELATIVE_PATH root ${here} ${PROJECTS}/${NAME})
if(root STREQUAL "")
  set(root .)
endif()
foreach(format gcc json)
  execute_process(COMMAND ${emulator} ${PROGRAM} audit ${PLUGIN} ${project} --root ${root} --format ${format}
                  WORKING_DIRECTORY ${here} OUTPUT_VARIABLE ${format} RESULT_VARIABLE status)
endforeach()
string(REPLACE "\r\n" "\n" gcc "${gcc}")
reported_uses("${json}" uses)
set(matcher "^(.*):([0-9]+):([0-9]+):[ \t]+(fatal[ \t]+)?(warning|error):[ \t]+(.*)$")
report_lines("${gcc}" "gcc lines" "${uses}" lines)
set(matched 0)
foreach(line use IN ZIP_LISTS lines uses)
  string(REPLACE "|" ";" use "${use}")
  list(GET use 0 path)
  list(GET use 1 at)
  list(GET use 2 column)
  list(GET use 3 level)
  list(GET use 4 rule)
  if(NOT line MATCHES "\\[${rule}\\]$")
    message(FATAL_ERROR "no [${rule}] at the end of: ${line}")
  endif()
  if(level STREQUAL "note")
    string(REPLACE "(warning|error)" "(note)" note_matcher "${matcher}")
    if(NOT line MATCHES "${note_matcher}")
      message(FATAL_ERROR "a note not in the matcher's shape: ${line}")
    endif()
  elseif(NOT line MATCHES "${matcher}")
    message(FATAL_ERROR "the problem matcher does not match: ${line}")
  endif()
  if(NOT level STREQUAL "note")
    math(EXPR matched "${matched} + 1")
  endif()
  get_filename_component(opened "${CMAKE_MATCH_1}" REALPATH BASE_DIR ${here})
  get_filename_component(item "${PROJECTS}/${NAME}/${path}" REALPATH)
  if(NOT opened STREQUAL item OR NOT EXISTS "${opened}" OR NOT CMAKE_MATCH_2 STREQUAL at
     OR NOT CMAKE_MATCH_3 STREQUAL column OR NOT CMAKE_MATCH_5 STREQUAL level)
    message(FATAL_ERROR "the matcher read ${CMAKE_MATCH_1} line ${CMAKE_MATCH_2} column ${CMAKE_MATCH_3} "
                        "${CMAKE_MATCH_5} from\n  ${line}\nfor ${path}:${at}:${column} ${level}")
  endif()
endforeach()
message(STATUS "${n} lines, ${matched} read by the problem matcher")
