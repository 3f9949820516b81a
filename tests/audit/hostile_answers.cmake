# audit --answers with documents that are not answers documents: made from the good one (ANSWERS)
# in a folder of the test's own, each must give exit 1, nothing on standard output and one line on
# standard error that says what is wrong.
#
#   cmake -DPROGRAM=... -DANSWERS=good.json -DPROJECT=dir/p.xojo_project -DWORK=dir [-DEMULATOR="x|y"]
#         [-DONLY=case|-DSKIP=case] -P hostile_answers.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${ANSWERS} good)

# Each case: its NAME, what standard error must match, and the document (`text`, or `good` edited by
# string(JSON) with the rest of the arguments).
set(cases "")
function(hostile name match)
  file(WRITE ${WORK}/${name}.json "${text}")
  set(cases ${cases} ${name} PARENT_SCOPE)
  set(match_${name} "${match}" PARENT_SCOPE)
endfunction()
function(edited name match operation)
  string(JSON text ${operation} "${good}" ${ARGN})
  hostile(${name} "${match}")
  set(cases ${cases} PARENT_SCOPE)
  set(match_${name} "${match}" PARENT_SCOPE)
endfunction()

set(text "{\"formatVersion\": 1, ")
hostile(not_json ": not JSON")
set(text "")
hostile(empty ": not JSON")
set(text "[1, 2]")
hostile(array ": not a JSON object")
string(REPEAT "[" 200000 open)
string(REPEAT "]" 200000 close)
set(text "${open}${close}")
hostile(deep ": not a JSON object")
string(REPEAT "                " 1100000 blanks)
set(text "${blanks}${good}")
hostile(huge "is larger than 16 MiB")
set(text "")
edited(version "formatVersion 2, not 1: written by another version" SET formatVersion 2)
edited(version_text "formatVersion \"1\", not 1" SET formatVersion "\"1\"")
edited(no_version "no \"formatVersion\"" REMOVE formatVersion)
edited(no_classes ": no \"classes\"" REMOVE classes)
edited(classes_object "classes: not an array" SET classes "{}")
edited(no_effect_kind "classes\\[0\\]\\.members\\[0\\]\\.effects\\[0\\]: no \"kind\"" REMOVE classes 0 members 0
       effects 0 kind)
edited(effect_kind "classes\\[0\\]\\.members\\[0\\]\\.effects\\[0\\]\\.kind: \"explodes\" is none of raises, "
       SET classes 0 members 0 effects 0 kind "\"explodes\"")
edited(raises_nothing "effects\\[0\\]\\.exception: null for an effect that raises" SET classes 0 members 0
       effects 0 kind "\"raises\"")
edited(declaration "classes\\[0\\]\\.members\\[0\\]\\.registered: does not parse" SET classes 0 members 0
       registered "\"Constructor(url as\"")
edited(wrong_name "members\\[0\\]\\.name: \"Destructor\" is not the name registered" SET classes 0 members 0
       name "\"Destructor\"")
edited(hidden_text "members\\[0\\]\\.hidden: not true or false" SET classes 0 members 0 hidden "\"no\"")
edited(superclass "classes\\[0\\]\\.superclass: Nowhere is not among the classes before it" SET classes 0
       superclass "\"Nowhere\"")
string(JSON first GET "${good}" classes 0 name)
edited(twice "classes\\[1\\]\\.name: ${first} twice" SET classes 1 name "\"${first}\"")
edited(error_number "errorNumber: out of range" SET classes 0 members 0 effects 1 exception errorNumber
       18446744073709551615)
# 200,000 classes, read in a moment (each name looked up once); a chain of 65 superclasses is refused.
set(block "")
foreach(i RANGE 1 1000)
  string(APPEND block ",{\"name\":\"C@_${i}\",\"superclass\":null,\"flags\":0,\"members\":[]}")
endforeach()
set(many "")
foreach(k RANGE 1 200)
  string(REPLACE "@" "${k}" named "${block}")
  string(APPEND many "${named}")
endforeach()
string(SUBSTRING "${many}" 1 -1 many)
string(JSON source GET "${good}" source)
set(text "{\"formatVersion\":1,\"source\":${source},\"classes\":[${many}]}")
hostile(many_classes "it names none of its 11 classes .* but 200000 others")
set(chain "{\"name\":\"C0\",\"superclass\":null,\"flags\":0,\"members\":[]}")
foreach(i RANGE 1 65)
  math(EXPR above "${i} - 1")
  string(APPEND chain ",{\"name\":\"C${i}\",\"superclass\":\"C${above}\",\"flags\":0,\"members\":[]}")
endforeach()
edited(deep_chain "classes\\[65\\]\\.superclass: more than 64 superclasses above it" SET classes "[${chain}]")
edited(other_plugin "holds no answers of the QVZ URL Loading plugin: it names none of its" SET classes "[]")
file(MAKE_DIRECTORY ${WORK}/folder.json)
list(APPEND cases folder)
set(match_folder "cannot read .*folder\\.json: it is a folder")
list(APPEND cases missing)
set(match_missing "cannot read .*missing\\.json: ")

# -DONLY=NAME runs that case alone, -DSKIP=NAME all others.
if(ONLY)
  set(cases ${ONLY})
elseif(SKIP)
  list(REMOVE_ITEM cases ${SKIP})
endif()
set(failed "")
foreach(name ${cases})
  execute_process(COMMAND ${emulator} ${PROGRAM} audit --answers ${WORK}/${name}.json ${PROJECT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX MATCHALL "\n" lines "${err}")
  list(LENGTH lines count)
  if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT count EQUAL 1 OR NOT err MATCHES "^plugin-host: "
     OR NOT err MATCHES "${match_${name}}")
    string(APPEND failed "${name}: exit ${status}, standard error:\n${err}expected one line to match: "
           "${match_${name}}\nstandard output: ${out}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
