# Cross-build for 64-bit ARM Linux with Debian's GNU cross toolchain. Test programs run under
# qemu-user, which finds the AArch64 dynamic loader, libc and libstdc++ in the toolchain's folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QVZ_AARCH64_TRIPLE aarch64-linux-gnu)
set(QVZ_AARCH64_SYSROOT /usr/${QVZ_AARCH64_TRIPLE})

foreach(_qvz_tool ${QVZ_AARCH64_TRIPLE}-gcc ${QVZ_AARCH64_TRIPLE}-g++ qemu-aarch64)
  find_program(_qvz_found ${_qvz_tool} NO_CACHE)
  if(NOT _qvz_found)
    message(FATAL_ERROR
      "${_qvz_tool} not found; install the cross toolchain and the emulator with\n"
      "  scripts/ensure-packages.sh --for arm64")
  endif()
  unset(_qvz_found)
endforeach()

set(CMAKE_C_COMPILER ${QVZ_AARCH64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QVZ_AARCH64_TRIPLE}-g++)

# Headers, libraries and packages from the target's folder only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH ${QVZ_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under the emulator (CTest, gtest_discover_tests, add_custom_command).
set(CMAKE_CROSSCOMPILING_EMULATOR "qemu-aarch64;-L;${QVZ_AARCH64_SYSROOT}")
