# Makes QVZURLLoading.xojo_plugin:
#
#   cmake -DDLL=QVZURLLoading.dll -DSO=QVZURLLoading.so -DARM64_SO=QVZURLLoading.so -DHOST=plugin-host
#         -DOUTPUT=QVZURLLoading.xojo_plugin -DSTAGING=folder -P package_plugin.cmake
#
# The archive holds exactly
#   QVZURLLoading/Build Resources/Windows x86-64/QVZURLLoading.dll
#   QVZURLLoading/Build Resources/Linux x86-64/QVZURLLoading.so
#   QVZURLLoading/Build Resources/Linux arm64/QVZURLLoading.so
#   QVZURLLoading/IDE Resources/Help/index.html   (plugin-host catalogue SO --format help-page)
# and its folders. Entries carry one fixed time, so the same inputs give the same bytes.
cmake_minimum_required(VERSION 3.25)

foreach(var DLL SO ARM64_SO HOST OUTPUT STAGING)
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
set(help "${root}/IDE Resources/Help")
file(MAKE_DIRECTORY "${windows}" "${linux}" "${arm64}" "${help}")
file(COPY_FILE "${DLL}" "${windows}/QVZURLLoading.dll")
file(COPY_FILE "${SO}" "${linux}/QVZURLLoading.so")
file(COPY_FILE "${ARM64_SO}" "${arm64}/QVZURLLoading.so")

execute_process(COMMAND "${HOST}" catalogue "${SO}" --format help-page
                OUTPUT_FILE "${help}/index.html" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plugin-host catalogue ${SO} --format help-page exited with ${status}:\n${errors}")
endif()

file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${OUTPUT}" --format=zip "--mtime=2000-01-01 00:00:00 UTC"
                        QVZURLLoading
                WORKING_DIRECTORY "${STAGING}" ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zip archive ${OUTPUT} not made:\n${errors}")
endif()
file(SIZE "${OUTPUT}" bytes)
file(SIZE "${DLL}" dll_bytes)
file(SIZE "${SO}" so_bytes)
file(SIZE "${ARM64_SO}" arm64_bytes)
message(STATUS "${OUTPUT}: ${bytes} bytes (DLL ${dll_bytes}, .so ${so_bytes}, arm64 .so ${arm64_bytes})")
