# plugin-host answers and audit --answers.
#
#   cmake -DMODE=document -DPROGRAM=... -DPLUGIN=... -DANSWERS=out.json -DEXPECTED=golden.json [-DBLESS=1]
#         [-DEMULATOR="x|y"] -P answers.cmake
#     Writes the plugin's answers to ANSWERS and compares them with the committed EXPECTED: every
#     field but "source" (which names the file asked), so the Windows DLL, the Linux x86-64 and the
#     Linux arm64 library, each checked in its own build, answer alike. BLESS=1 rewrites EXPECTED.
#
#   cmake -DMODE=fixture -DPROGRAM=... -DPLUGIN=... -DANSWERS=... -DPROJECTS=dir -DNAME=fixture
#         [-DEMULATOR="x|y"] -P answers.cmake
#     Audits the fixture in every format plugin-host offers, once with PLUGIN and once with
#     --answers ANSWERS: standard output, standard error and exit status must be the same bytes.
cmake_minimum_required(VERSION 3.20)  # a script: IN_LIST and the like
include(${CMAKE_CURRENT_LIST_DIR}/fixture_project.cmake)
string(REPLACE "|" ";" emulator "${EMULATOR}")

if(MODE STREQUAL "document")
  get_filename_component(folder ${ANSWERS} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${emulator} ${PROGRAM} answers ${PLUGIN} --output ${ANSWERS}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
    message(FATAL_ERROR "plugin-host answers ${PLUGIN}: exit ${status}\n${err}${out}")
  endif()
  file(READ ${ANSWERS} actual)
  if(BLESS)
    file(WRITE ${EXPECTED} "${actual}")
    return()
  endif()
  file(READ ${EXPECTED} expected)
  foreach(doc actual expected)
    string(JSON version GET "${${doc}}" formatVersion)
    string(JSON classes GET "${${doc}}" classes)
    set(${doc}_part "formatVersion ${version}\n${classes}")
  endforeach()
  if(NOT actual_part STREQUAL expected_part)
    message(FATAL_ERROR "the answers of ${PLUGIN} (${ANSWERS}) differ from ${EXPECTED} beyond \"source\"; "
                        "scripts/bless-audit.sh regenerates it after a deliberate change")
  endif()
  return()
endif()

if(MODE STREQUAL "fixture")
  audit_formats("${PROGRAM}" "${emulator}" formats)
  fixture_project(${PROJECTS} ${NAME} project extra)
  foreach(format ${formats})
    foreach(source plugin answers)
      if(source STREQUAL "plugin")
        set(given ${PLUGIN})
      else()
        set(given --answers ${ANSWERS})
      endif()
      execute_process(COMMAND ${emulator} ${PROGRAM} audit ${given} ${project} --root ${NAME} ${extra} --format ${format}
                      WORKING_DIRECTORY ${PROJECTS} OUTPUT_VARIABLE out_${source} ERROR_VARIABLE err_${source}
                      RESULT_VARIABLE status_${source})
    endforeach()
    if(NOT out_plugin STREQUAL out_answers OR NOT err_plugin STREQUAL err_answers
       OR NOT status_plugin STREQUAL status_answers)
      set(written ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.${format})
      foreach(source plugin answers)
        file(WRITE ${written}.${source} "${out_${source}}--- standard error\n${err_${source}}--- exit status ${status_${source}}\n")
      endforeach()
      message(FATAL_ERROR "the audit of ${NAME} in ${format} with --answers differs from the audit with the plugin: "
                          "see ${written}.plugin and ${written}.answers")
    endif()
  endforeach()
  return()
endif()

message(FATAL_ERROR "answers.cmake: MODE is document or fixture")
