# Builds the plugin package and checks it: a zip archive of exactly the expected entries, the
# two DLLs and both .so inside byte for byte the tested ones and each for its machine, the help page
# what plugin-host makes now.
#
#   cmake -DBUILD_DIR=... -DPACKAGE=... -DDLL=... -DSO=... -DARM64_SO=... -DARM64_DLL=... -DHOST=...
#         -DWORK=folder
#         -P check_package.cmake
#
# Without a Windows DLL or the arm64 library it prints "skipped: ..." (the test counts as skipped).
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${DLL}")
  message("skipped: no Windows DLL at ${DLL}; build the windows-release preset "
          "(scripts/test.sh does) to make and check the package")
  return()
endif()
if(NOT EXISTS "${ARM64_SO}")
  message("skipped: no Linux arm64 library at ${ARM64_SO}; build the arm64 preset "
          "(scripts/test.sh does) to make and check the package")
  return()
endif()
if(NOT EXISTS "${ARM64_DLL}")
  message("skipped: no Windows arm64 DLL at ${ARM64_DLL}; build the winarm64 preset "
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
  "QVZURLLoading/Build Resources/Linux arm64/"
  "QVZURLLoading/Build Resources/Linux arm64/QVZURLLoading.so"
  "QVZURLLoading/Build Resources/Linux x86-64/"
  "QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so"
  "QVZURLLoading/Build Resources/Windows arm64/"
  "QVZURLLoading/Build Resources/Windows arm64/QVZURLLoading.dll"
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
# The machine a binary is for, read from its header: "PE x86-64" or "PE ARM64" for a PE image
# whose machine is 0x8664 or 0xaa64, "ELF x86-64" or "ELF AArch64" for a 64-bit little-endian ELF shared object
# (e_type 3) whose e_machine is 0x3e or 0xb7; anything else is described by its first bytes.
function(binary_machine file out)
  file(READ "${file}" start LIMIT 64 HEX)
  string(SUBSTRING "${start}" 0 14 ident)
  if(ident STREQUAL "7f454c46020101")
    string(SUBSTRING "${start}" 32 8 type_machine)
    if(type_machine STREQUAL "03003e00")
      set(${out} "ELF x86-64" PARENT_SCOPE)
    elseif(type_machine STREQUAL "0300b700")
      set(${out} "ELF AArch64" PARENT_SCOPE)
    else()
      set(${out} "ELF with e_type and e_machine ${type_machine}" PARENT_SCOPE)
    endif()
    return()
  endif()
  string(SUBSTRING "${start}" 0 4 mz)
  if(mz STREQUAL "4d5a")
    # e_lfanew, little-endian, at 0x3c: where "PE\0\0" and the machine field stand.
    string(SUBSTRING "${start}" 120 8 lfanew)
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" lfanew "${lfanew}")
    math(EXPR offset "0x${lfanew}")
    file(READ "${file}" pe OFFSET ${offset} LIMIT 6 HEX)
    if(pe STREQUAL "504500006486")
      set(${out} "PE x86-64" PARENT_SCOPE)
    elseif(pe STREQUAL "5045000064aa")
      set(${out} "PE ARM64" PARENT_SCOPE)
    else()
      set(${out} "PE with signature and machine ${pe}" PARENT_SCOPE)
    endif()
    return()
  endif()
  string(SUBSTRING "${start}" 0 16 first)
  set(${out} "unknown, starting ${first}" PARENT_SCOPE)
endfunction()

foreach(entry "${DLL}|Build Resources/Windows x86-64/QVZURLLoading.dll|PE x86-64"
              "${SO}|Build Resources/Linux x86-64/QVZURLLoading.so|ELF x86-64"
              "${ARM64_SO}|Build Resources/Linux arm64/QVZURLLoading.so|ELF AArch64"
              "${ARM64_DLL}|Build Resources/Windows arm64/QVZURLLoading.dll|PE ARM64")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 tested)
  list(GET entry 1 inside)
  list(GET entry 2 machine)
  if(NOT EXISTS "${root}/${inside}")
    fail("no ${inside}")
    continue()
  endif()
  file(SHA256 "${tested}" want)
  file(SHA256 "${root}/${inside}" got)
  if(NOT got STREQUAL want)
    fail("${inside} is not ${tested} (sha256 ${got}, tested ${want})")
  endif()
  binary_machine("${root}/${inside}" found)
  if(NOT found STREQUAL machine)
    fail("${inside} is ${found}, not ${machine}")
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
file(SIZE "${ARM64_SO}" arm64_bytes)
file(SIZE "${ARM64_DLL}" arm64_dll_bytes)
message("ok: ${PACKAGE}, ${bytes} bytes: QVZURLLoading.dll ${dll_bytes} bytes, QVZURLLoading.so ${so_bytes} bytes, "
        "arm64 QVZURLLoading.so ${arm64_bytes} bytes, arm64 QVZURLLoading.dll ${arm64_dll_bytes} bytes, index.html; "
        "nothing else")
