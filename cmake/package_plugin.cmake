# Makes QVZURLLoading.xojo_plugin:
#
#   cmake -DDLL=QVZURLLoading.dll -DSO=QVZURLLoading.so -DARM64_SO=QVZURLLoading.so
#         -DARM64_DLL=QVZURLLoading.dll -DHOST=plugin-host
#         -DOUTPUT=QVZURLLoading.xojo_plugin -DSTAGING=folder -P package_plugin.cmake
#
# The archive holds exactly
#   QVZURLLoading/Build Resources/Windows x86-64/QVZURLLoading.dll
#   QVZURLLoading/Build Resources/Windows arm64/QVZURLLoading.dll
#   QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so
#   QVZURLLoading/Build Resources/Linux arm64/QVZURLLoading.so
#   QVZURLLoading/IDE Resources/Help/index.html   (plugin-host catalogue SO --format help-page)
# and its folders, in that order, each with one fixed time (SOURCE_DATE_EPOCH when set, else
# 2000-01-01), mode 0755 for a folder and 0644 for a file and no owner, so the same inputs give
# the same bytes wherever and by whomever it is made (Info-ZIP's zip -X).
cmake_minimum_required(VERSION 3.25)

foreach(var DLL SO ARM64_SO ARM64_DLL HOST OUTPUT STAGING)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package_plugin.cmake: -D${var}=... missing")
  endif()
endforeach()
if(NOT EXISTS "${DLL}")
  message(FATAL_ERROR "No Windows DLL at ${DLL}; build it first:\n"
                      "  cmake --preset windows-release && cmake --build --preset windows-release")
endif()
if(NOT EXISTS "${ARM64_SO}")
  message(FATAL_ERROR "No Linux arm64 library at ${ARM64_SO}; build it first:\n"
                      "  cmake --preset arm64 && cmake --build --preset arm64 --target QVZURLLoading")
endif()
if(NOT EXISTS "${ARM64_DLL}")
  message(FATAL_ERROR "No Windows arm64 DLL at ${ARM64_DLL}; build it first:\n"
                      "  cmake --preset winarm64 && cmake --build --preset winarm64 --target QVZURLLoading")
endif()
foreach(file "${SO}" "${HOST}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} not built")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING}")
set(root "${STAGING}/QVZURLLoading")
set(windows "${root}/Build Resources/Windows x86-64")
set(linux "${root}/Build Resources/Linux x86-64")
set(arm64 "${root}/Build Resources/Linux arm64")
set(windows_arm64 "${root}/Build Resources/Windows arm64")
set(help "${root}/IDE Resources/Help")
file(MAKE_DIRECTORY "${windows}" "${windows_arm64}" "${linux}" "${arm64}" "${help}")
file(COPY_FILE "${DLL}" "${windows}/QVZURLLoading.dll")
file(COPY_FILE "${SO}" "${linux}/QVZURLLoading.so")
file(COPY_FILE "${ARM64_SO}" "${arm64}/QVZURLLoading.so")
file(COPY_FILE "${ARM64_DLL}" "${windows_arm64}/QVZURLLoading.dll")

execute_process(COMMAND "${HOST}" catalogue "${SO}" --format help-page
                OUTPUT_FILE "${help}/index.html" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plugin-host catalogue ${SO} --format help-page exited with ${status}:\n${errors}")
endif()

find_program(ZIP zip)
if(NOT ZIP)
  message(FATAL_ERROR "zip not found; install it with\n  scripts/ensure-packages.sh --for test-package")
endif()
set(entries
  "QVZURLLoading"
  "QVZURLLoading/Build Resources"
  "QVZURLLoading/Build Resources/Linux arm64"
  "QVZURLLoading/Build Resources/Linux arm64/QVZURLLoading.so"
  "QVZURLLoading/Build Resources/Linux x86-64"
  "QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so"
  "QVZURLLoading/Build Resources/Windows arm64"
  "QVZURLLoading/Build Resources/Windows arm64/QVZURLLoading.dll"
  "QVZURLLoading/Build Resources/Windows x86-64"
  "QVZURLLoading/Build Resources/Windows x86-64/QVZURLLoading.dll"
  "QVZURLLoading/IDE Resources"
  "QVZURLLoading/IDE Resources/Help"
  "QVZURLLoading/IDE Resources/Help/index.html")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(epoch 946684800)
endif()
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${STAGING}/${entry}")
    file(CHMOD "${STAGING}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                  WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${STAGING}/${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
execute_process(COMMAND touch -d "@${epoch}" ${entries} WORKING_DIRECTORY "${STAGING}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot set the time of the files in ${STAGING}")
endif()

# Each folder and file named, none found by a walk; -X: no owner nor extra time fields; the DOS
# time of each entry read in UTC.
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${ZIP}" -X -q -9 "${OUTPUT}" ${entries}
                WORKING_DIRECTORY "${STAGING}" OUTPUT_VARIABLE errors ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip archive ${OUTPUT} not made:\n${errors}")
endif()
file(SIZE "${OUTPUT}" bytes)
file(SIZE "${DLL}" dll_bytes)
file(SIZE "${SO}" so_bytes)
file(SIZE "${ARM64_SO}" arm64_bytes)
file(SIZE "${ARM64_DLL}" arm64_dll_bytes)
message(STATUS "${OUTPUT}: ${bytes} bytes (DLL ${dll_bytes}, .so ${so_bytes}, arm64 .so ${arm64_bytes}, "
               "arm64 DLL ${arm64_dll_bytes})")
