# Runs plugin-host audit on a project of COPIES renamed copies of a fixture's one code item (a
# project big enough to be read and scanned on several threads) and checks that every copy gets
# the fixture's own findings, in the project's order, and that the summary adds them up.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DPROJECTS=dir -DNAME=fixture -DITEM=module -DCOPIES=n
#         -DWORK=dir [-DEMULATOR="x|y"] -P many_items.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")

function(audit dir project result)
  execute_process(COMMAND ${emulator} ${PROGRAM} audit ${PLUGIN} ${project} --root . WORKING_DIRECTORY ${dir}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT err STREQUAL "" OR NOT status MATCHES "^[03]$")
    message(FATAL_ERROR "plugin-host audit of ${project} exited with ${status}: ${err}")
  endif()
  string(REPLACE "\r\n" "\n" out "${out}")
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

set(summary_pattern "\nuses found ([0-9]+): reported ([0-9]+), guarded ([0-9]+), undecided ([0-9]+), accepted ([0-9]+); errors ([0-9]+), warnings ([0-9]+), notes ([0-9]+)\n$")

# The fixture alone: its one item's findings and its counts.
audit(${PROJECTS} ${NAME}/${NAME}.xojo_project single)
set(heading "${ITEM}.xojo_code (Module ${ITEM})\n")
string(FIND "${single}" "${heading}" start)
if(start EQUAL -1 OR NOT single MATCHES "${summary_pattern}")
  message(FATAL_ERROR "the audit of ${NAME} has no section for ${ITEM} or no summary:\n${single}")
endif()
set(counts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6}
           ${CMAKE_MATCH_7} ${CMAKE_MATCH_8})
string(FIND "${single}" "\nuses found " end REVERSE)
math(EXPR length "${end} - ${start}")
string(SUBSTRING "${single}" ${start} ${length} section)
list(GET counts 0 uses)
if(uses EQUAL 0)
  message(FATAL_ERROR "the fixture ${NAME} has no use to copy")
endif()

# The copies, and what their audit must say.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${PROJECTS}/${NAME}/${ITEM}.xojo_code code)
set(project "Type=Desktop\nRBProjectVersion=2023.03\n")
set(expected "audit of Many.xojo_project: items ${COPIES}, classes registered by the plugin 11\n\n")
foreach(i RANGE 1 ${COPIES})
  set(copy "Copy${i}")
  string(APPEND project "Module=${copy};${copy}.xojo_code;&h${i}00;&h0;false\n")
  string(REPLACE "Module ${ITEM}\n" "Module ${copy}\n" text "${code}")
  file(WRITE ${WORK}/${copy}.xojo_code "${text}")
  string(REPLACE "${heading}" "${copy}.xojo_code (Module ${copy})\n" part "${section}")
  if(i GREATER 1)
    string(APPEND expected "\n")  # a blank line between items
  endif()
  string(APPEND expected "${part}")
endforeach()
file(WRITE ${WORK}/Many.xojo_project "${project}")
set(totals "")
foreach(count ${counts})
  math(EXPR total "${count} * ${COPIES}")
  list(APPEND totals ${total})
endforeach()
list(GET totals 0 f)
list(GET totals 1 r)
list(GET totals 2 g)
list(GET totals 3 u)
list(GET totals 4 a)
list(GET totals 5 e)
list(GET totals 6 w)
list(GET totals 7 n)
string(APPEND expected "\nuses found ${f}: reported ${r}, guarded ${g}, undecided ${u}, accepted ${a}; errors ${e}, warnings ${w}, notes ${n}\n")

audit(${WORK} Many.xojo_project many)
if(NOT many STREQUAL expected)
  file(WRITE ${WORK}/expected.txt "${expected}")
  file(WRITE ${WORK}/actual.txt "${many}")
  message(FATAL_ERROR "the audit of ${COPIES} copies of ${NAME} is not the fixture's findings once per copy; "
                      "compare ${WORK}/expected.txt with ${WORK}/actual.txt")
endif()
message(STATUS "${COPIES} copies of ${NAME}: ${f} uses, each copy as the fixture alone")
