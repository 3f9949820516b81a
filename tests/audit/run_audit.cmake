# Runs plugin-host audit on one fixture project and compares what it prints on both streams,
# and its exit status, with the fixture's committed expected file.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DPROJECTS=dir -DNAME=fixture [-DFORMAT=json|all] [-DEMULATOR="x|y"]
#         -DEXPECTED=file [-DBLESS=1] -P run_audit.cmake
#
# FORMAT=all runs every format plugin-host names in its usage, each against the one expected file:
# a bad input gives the same message and status whatever the format.
# BLESS=1 writes what it gave to the expected file instead (scripts/bless-audit.sh).
#
# A fixture's arguments.txt, if any, holds more arguments, one a line (--xojo-version 2019.02).
# FORMAT may name a variant after a "-" (expected_sarif-suppressed.txt: sarif, variant suppressed),
# whose arguments-VARIANT.txt holds the arguments that make it.
cmake_minimum_required(VERSION 3.20)  # a script: IN_LIST and the like
include(${CMAKE_CURRENT_LIST_DIR}/fixture_project.cmake)
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(variant "")
if(FORMAT MATCHES "^([^-]*)-(.+)$")
  set(FORMAT "${CMAKE_MATCH_1}")
  set(variant "${CMAKE_MATCH_2}")
endif()
set(formats "${FORMAT}")
if(FORMAT STREQUAL "all")
  audit_formats("${PROGRAM}" "${emulator}" formats)
  if(BLESS)
    set(formats text)
  endif()
endif()
# The fixture's folder is the root.
fixture_project(${PROJECTS} ${NAME} project extra)
if(variant)
  file(STRINGS ${PROJECTS}/${NAME}/arguments-${variant}.txt more)
  list(APPEND extra ${more})
endif()
if(formats STREQUAL "")
  set(formats "-")  # the default format, no --format
endif()
foreach(format ${formats})
  set(format_args "")
  if(NOT format STREQUAL "-")
    set(format_args --format ${format})
  endif()
  execute_process(COMMAND ${emulator} ${PROGRAM} audit ${PLUGIN} ${project} --root ${NAME} ${extra} ${format_args}
                  WORKING_DIRECTORY ${PROJECTS}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  set(actual "${out}")
  if(NOT err STREQUAL "")
    string(APPEND actual "--- standard error\n${err}")
  endif()
  string(APPEND actual "--- exit status ${status}\n")
  string(REPLACE "\r\n" "\n" actual "${actual}")
  if(BLESS)
    file(WRITE "${EXPECTED}" "${actual}")
    return()
  endif()
  file(READ "${EXPECTED}" expected)
  if(NOT actual STREQUAL expected)
    get_filename_component(name "${EXPECTED}" NAME)
    set(written "${CMAKE_CURRENT_BINARY_DIR}/${NAME}.${format}.${name}.actual")
    file(WRITE "${written}" "${actual}")
    string(REPLACE ";" " " shown "${format_args}")
    message(FATAL_ERROR "plugin-host audit ${shown} of ${NAME} differs from ${EXPECTED}; what it gave is in ${written}")
  endif()
endforeach()
