# Every rule the SARIF report names leads to its own row of the Help page in the package: the
# fragment of each rule's helpPage property is the id of an element of the page plugin-host makes
# for the plugin. No rule has a helpUri: the page is in the package, not at an absolute URI.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DPROJECT=file [-DEMULATOR="x|y"] -P rule_anchors.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} ${PROGRAM} audit ${PLUGIN} ${PROJECT} --format sarif
                OUTPUT_VARIABLE sarif RESULT_VARIABLE status)
execute_process(COMMAND ${emulator} ${PROGRAM} catalogue ${PLUGIN} --format help-page
                OUTPUT_VARIABLE page RESULT_VARIABLE page_status)
if(NOT page_status EQUAL 0)
  message(FATAL_ERROR "plugin-host catalogue --format help-page exited with ${page_status}")
endif()
if(sarif MATCHES "\"helpUri\"")
  message(FATAL_ERROR "the SARIF report gives a helpUri; the package's Help page is a property (helpPage)")
endif()
string(REGEX MATCHALL "\"helpPage\": \"QVZURLLoading/IDE%20Resources/Help/index.html#[^\"]+\"" uris "${sarif}")
string(REGEX MATCHALL "\"id\": \"[A-Z]+[0-9]+\"" ids "${sarif}")
list(LENGTH uris count)
list(LENGTH ids id_count)
if(count EQUAL 0 OR NOT count EQUAL id_count)
  message(FATAL_ERROR "the SARIF report has ${id_count} rules and ${count} helpPage into the packaged Help page")
endif()
foreach(uri ${uris})
  string(REGEX REPLACE ".*#([^\"]+)\"$" "\\1" anchor "${uri}")
  string(FIND "${page}" "id=\"${anchor}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the Help page has no element with id=\"${anchor}\", which ${uri} leads to")
  endif()
endforeach()
message(STATUS "${count} rules, each at its anchor of the Help page")
