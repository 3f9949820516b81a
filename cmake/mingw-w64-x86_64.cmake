# Cross-build for 64-bit Windows with mingw-w64 (posix thread model).
# Test programs run under Wine through scripts/wine-run, with the Wine prefix
# inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QVZ_MINGW_TRIPLE x86_64-w64-mingw32)

foreach(_qvz_tool gcc-posix g++-posix windres)
  find_program(_qvz_found ${QVZ_MINGW_TRIPLE}-${_qvz_tool} NO_CACHE)
  if(NOT _qvz_found)
    message(FATAL_ERROR
      "${QVZ_MINGW_TRIPLE}-${_qvz_tool} not found; install the cross toolchain with\n"
      "  scripts/ensure-packages.sh --for windows")
  endif()
  unset(_qvz_found)
endforeach()

set(CMAKE_C_COMPILER ${QVZ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QVZ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QVZ_MINGW_TRIPLE}-windres)

# Headers, libraries and packages from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QVZ_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine (CTest, gtest_discover_tests, add_custom_command).
if(NOT DEFINED QVZ_WINEPREFIX)
  set(QVZ_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;--prefix;${QVZ_WINEPREFIX}")
