# Builds the plugin package and checks it: a zip archive of exactly the expected entries, the
# DLL and .so inside byte for byte the tested ones, the help page what plugin-host makes now.
#
#   cmake -DBUILD_DIR=... -DPACKAGE=... -DDLL=... -DSO=... -DHOST=... -DWORK=folder -P check_package.cmake
#
# Without the Windows DLL it prints "skipped: ..." (the test counts as skipped).
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${DLL}")
  message("skipped: no Windows DLL at ${DLL}; build the windows-release preset "
          "(scripts/test.sh does) to make and check the package")
  return()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target package_plugin
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "target package_plugin failed:\n${output}")
endif()

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

file(READ "${PACKAGE}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "504b0304")
  fail("${PACKAGE} is not a zip archive (starts with ${magic})")
endif()

# The entries as the archive lists them, folders with their trailing '/'.
set(expected
  "QVZURLLoading/"
  "QVZURLLoading/Build Resources/"
  "QVZURLLoading/Build Resources/Linux x86-64/"
  "QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so"
  "QVZURLLoading/Build Resources/Windows x86-64/"
  "QVZURLLoading/Build Resources/Windows x86-64/QVZURLLoading.dll"
  "QVZURLLoading/IDE Resources/"
  "QVZURLLoading/IDE Resources/Help/"
  "QVZURLLoading/IDE Resources/Help/index.html")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${PACKAGE}"
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${PACKAGE}:\n${errors}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(SORT entries)
if(NOT entries STREQUAL expected)
  string(REPLACE ";" "\n    " got "${entries}")
  string(REPLACE ";" "\n    " want "${expected}")
  fail("entries differ; the archive holds\n    ${got}\n  and should hold exactly\n    ${want}")
endif()

# Unpacked, the same tree; the binaries are the tested ones, the help page is current.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${PACKAGE}" WORKING_DIRECTORY "${WORK}"
                ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${PACKAGE}:\n${errors}")
endif()
file(GLOB_RECURSE unpacked RELATIVE "${WORK}" LIST_DIRECTORIES true "${WORK}/*")
list(SORT unpacked)
set(expected_tree ${expected})
list(TRANSFORM expected_tree REPLACE "/$" "")
if(NOT unpacked STREQUAL expected_tree)
  fail("unpacked tree differs: ${unpacked}")
endif()

set(root "${WORK}/QVZURLLoading")
foreach(pair "${DLL}|Build Resources/Windows x86-64/QVZURLLoading.dll"
             "${SO}|Build Resources/Linux x86-64/QVZURLLoading.so")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 tested)
  list(GET pair 1 inside)
  if(NOT EXISTS "${root}/${inside}")
    fail("no ${inside}")
    continue()
  endif()
  file(SHA256 "${tested}" want)
  file(SHA256 "${root}/${inside}" got)
  if(NOT got STREQUAL want)
    fail("${inside} is not ${tested} (sha256 ${got}, tested ${want})")
  endif()
endforeach()

execute_process(COMMAND "${HOST}" catalogue "${SO}" --format help-page
                OUTPUT_VARIABLE html ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plugin-host catalogue ${SO} --format help-page exited with ${status}:\n${errors}")
endif()
set(page "${root}/IDE Resources/Help/index.html")
if(EXISTS "${page}")
  file(READ "${page}" packed)
  if(NOT packed STREQUAL html)
    fail("IDE Resources/Help/index.html is not plugin-host catalogue ${SO} --format help-page")
  endif()
  if(NOT packed MATCHES "^<!DOCTYPE html>" OR NOT packed MATCHES "id=\"NSURLConnectionQVZ\"")
    fail("IDE Resources/Help/index.html is no Help page of the classes")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "${PACKAGE}:\n${failures}")
endif()
file(SIZE "${PACKAGE}" bytes)
file(SIZE "${DLL}" dll_bytes)
file(SIZE "${SO}" so_bytes)
message("ok: ${PACKAGE}, ${bytes} bytes: QVZURLLoading.dll ${dll_bytes} bytes, QVZURLLoading.so ${so_bytes} bytes, "
        "index.html; nothing else")
