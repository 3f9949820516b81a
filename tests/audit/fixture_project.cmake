# What the audit's fixture scripts share (run_audit.cmake, answers.cmake).
#
# audit_formats(PROGRAM EMULATOR OUT): the formats plugin-host help audit names
# ("[--format text|json|...]"), as a list; fails when it names none, or no text format.
function(audit_formats program emulator out)
  execute_process(COMMAND ${emulator} ${program} help audit OUTPUT_VARIABLE usage RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT usage MATCHES "PROJECT\\.xojo_project \\[--format ([a-z|-]+)\\]")
    message(FATAL_ERROR "plugin-host help audit names no formats (status ${status}):\n${usage}")
  endif()
  string(REPLACE "|" ";" formats "${CMAKE_MATCH_1}")
  if(NOT "text" IN_LIST formats)
    message(FATAL_ERROR "plugin-host help audit names no text format: ${CMAKE_MATCH_1}")
  endif()
  set(${out} "${formats}" PARENT_SCOPE)
endfunction()

# fixture_project(PROJECTS NAME PROJECT_OUT ARGS_OUT): the fixture's project, relative to PROJECTS:
# NAME.xojo_project (or NAME.rbvcp, ...) in the fixture's folder or one below it (items shared
# through ".."), or NAME without an extension; and the more arguments its arguments.txt holds, one
# a line (--xojo-version 2019.02), if it has one.
function(fixture_project projects name project_out args_out)
  file(GLOB project LIST_DIRECTORIES false RELATIVE ${projects} ${projects}/${name}/${name}.*
       ${projects}/${name}/*/${name}.* ${projects}/${name}/${name})
  list(FILTER project INCLUDE REGEX "(\\.(xojo_project|rbvcp|xojo_xml_project|xojo_binary_project|rbp)|/${name})$")
  list(GET project 0 project)
  set(extra "")
  if(EXISTS ${projects}/${name}/arguments.txt)
    file(STRINGS ${projects}/${name}/arguments.txt extra)
  endif()
  set(${project_out} "${project}" PARENT_SCOPE)
  set(${args_out} "${extra}" PARENT_SCOPE)
endfunction()
