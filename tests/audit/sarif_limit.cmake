# A project of COUNT warnings audited as SARIF: past GitHub's 25,000 results in a run the report
# says so, in a notification of its run and on standard error; at 25,000 it says nothing.
#
#   cmake -DPROGRAM=... -DPLUGIN=... -DWORK=dir -DCOUNT=n -DOVER=0|1 [-DEMULATOR="x|y"] -P sarif_limit.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/limit.xojo_project
     "Type=Desktop\nRBProjectVersion=2023.03\nModule=Many;Many.xojo_code;&h0000000011111FFF;&h0000000000000000;false\n")
string(REPEAT "\t\t  c = NSURLCacheQVZ.sharedURLCache\n" ${COUNT} body)
file(WRITE ${WORK}/Many.xojo_code
     "#tag Module\nProtected Module Many\n\t#tag Method, Flags = &h0\n\t\tSub Run()\n\t\t  Dim c As Object\n${body}"
     "\t\tEnd Sub\n\t#tag EndMethod\n\nEnd Module\n#tag EndModule\n")
execute_process(COMMAND ${emulator} ${PROGRAM} audit ${PLUGIN} limit.xojo_project --format sarif --output limit.sarif
                WORKING_DIRECTORY ${WORK} ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${WORK}/limit.sarif sarif)
string(REGEX MATCHALL "\"ruleId\": \"QVZ201\"" results "${sarif}")
list(LENGTH results n)
set(note "${COUNT} results: more than the 25000 a GitHub code-scanning upload takes in a run")
string(FIND "${sarif}" "\"text\": \"${note}" noted)
if(NOT status EQUAL 3 OR NOT n EQUAL COUNT)
  message(FATAL_ERROR "exit ${status} (expected 3), ${n} results of ${COUNT}; standard error:\n${err}")
endif()
if(OVER)
  if(noted EQUAL -1 OR NOT err MATCHES "the SARIF report has ${COUNT} results, more than the 25000")
    message(FATAL_ERROR "${COUNT} results and no word of the limit; standard error:\n${err}")
  endif()
elseif(NOT noted EQUAL -1 OR NOT err STREQUAL "")
  message(FATAL_ERROR "${COUNT} results are within the limit, but the report says otherwise:\n${err}")
endif()
