# The Xojo plugin package, QVZURLLoading.xojo_plugin in the build folder: a zip archive of
# QVZURLLoading/ holding the four binaries and the Help page for Xojo users (plugin-host
# --format help-page). Made by the native Linux build from its own .so, the DLL of the
# windows-release build, the .so of the arm64 build and the DLL of the winarm64 build:
#
#   cmake --build --preset windows-release && cmake --build --preset arm64 &&
#   cmake --build --preset winarm64 --target QVZURLLoading &&
#   cmake --build --preset ci --target package_plugin
include_guard(GLOBAL)

if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  set(QVZ_WINDOWS_DLL "${PROJECT_SOURCE_DIR}/build/windows-release/QVZURLLoading.dll"
      CACHE FILEPATH "The Windows DLL the plugin package ships (from the windows-release preset)")
  set(QVZ_ARM64_SO "${PROJECT_SOURCE_DIR}/build/arm64/QVZURLLoading.so"
      CACHE FILEPATH "The Linux arm64 library the plugin package ships (from the arm64 preset)")
  set(QVZ_WINDOWS_ARM64_DLL "${PROJECT_SOURCE_DIR}/build/winarm64/QVZURLLoading.dll"
      CACHE FILEPATH "The Windows arm64 DLL the plugin package ships (from the winarm64 preset)")
  set(QVZ_PLUGIN_PACKAGE "${CMAKE_BINARY_DIR}/QVZURLLoading.xojo_plugin")
  # Always made afresh: the DLLs and the arm64 library come from build folders this one cannot track.
  add_custom_target(package_plugin
    COMMAND ${CMAKE_COMMAND}
            -DDLL=${QVZ_WINDOWS_DLL} -DARM64_SO=${QVZ_ARM64_SO} -DARM64_DLL=${QVZ_WINDOWS_ARM64_DLL} -DSO=$<TARGET_FILE:QVZURLLoading> -DHOST=$<TARGET_FILE:plugin-host>
            -DOUTPUT=${QVZ_PLUGIN_PACKAGE} -DSTAGING=${CMAKE_BINARY_DIR}/package
            -P ${CMAKE_CURRENT_LIST_DIR}/package_plugin.cmake
    DEPENDS QVZURLLoading plugin-host
    BYPRODUCTS ${QVZ_PLUGIN_PACKAGE}
    COMMENT "Packaging QVZURLLoading.xojo_plugin"
    VERBATIM)
endif()
