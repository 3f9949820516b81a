# Cross-build for Windows on 64-bit ARM with Zig's clang and lld (aarch64-windows-gnu: the mingw-w64
# CRT, libc++ and libunwind, linked statically). Debian has no AArch64 mingw-w64; scripts/ensure-zig.sh
# installs the pinned Zig into build/toolchains/. Test programs run under an ARM64 Wine in qemu-user
# through scripts/winarm64-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(QVZ_ZIG ON)

get_filename_component(_qvz_source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(QVZ_ZIG_DIR "${_qvz_source_dir}/build/toolchains/zig-0.11.0")
if(NOT EXISTS "${QVZ_ZIG_DIR}/.qvz-integrity")
  execute_process(COMMAND bash "${_qvz_source_dir}/scripts/ensure-zig.sh" RESULT_VARIABLE _qvz_status OUTPUT_QUIET)
  if(NOT _qvz_status EQUAL 0)
    message(FATAL_ERROR "scripts/ensure-zig.sh could not install Zig; install npm with\n"
                        "  scripts/ensure-packages.sh --for winarm64")
  endif()
endif()
find_program(_qvz_windres llvm-windres-14 NO_CACHE)
if(NOT _qvz_windres)
  message(FATAL_ERROR "llvm-windres-14 not found; install it with\n  scripts/ensure-packages.sh --for winarm64")
endif()

# zig cc takes the target as an option: small wrappers CMake can call as compilers. Zig's caches
# stay in the toolchain's folder.
set(_qvz_wrappers "${QVZ_ZIG_DIR}/qvz-wrappers")
foreach(_qvz_tool cc c++ ar ranlib)
  set(_qvz_target_flag "")
  if(_qvz_tool MATCHES "^c")
    set(_qvz_target_flag "-target aarch64-windows-gnu ")
  endif()
  file(CONFIGURE OUTPUT "${_qvz_wrappers}/zig-${_qvz_tool}" CONTENT
"#!/bin/sh
export ZIG_GLOBAL_CACHE_DIR=\"${QVZ_ZIG_DIR}/cache\" ZIG_LOCAL_CACHE_DIR=\"${QVZ_ZIG_DIR}/cache\"
exec \"${QVZ_ZIG_DIR}/zig\" ${_qvz_tool} ${_qvz_target_flag}\"$@\"
" @ONLY)
  file(CHMOD "${_qvz_wrappers}/zig-${_qvz_tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

set(CMAKE_C_COMPILER "${_qvz_wrappers}/zig-cc")
set(CMAKE_CXX_COMPILER "${_qvz_wrappers}/zig-c++")
set(CMAKE_AR "${_qvz_wrappers}/zig-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${_qvz_wrappers}/zig-ranlib" CACHE FILEPATH "")
# Zig has no resource compiler: LLVM's, preprocessing with Zig's clang and the mingw-w64 headers.
set(CMAKE_RC_COMPILER "${_qvz_windres}")
set(CMAKE_RC_FLAGS_INIT
    "--target=aarch64-w64-mingw32 --preprocessor-arg=-I${QVZ_ZIG_DIR}/lib/libc/include/any-windows-any")

set(CMAKE_FIND_ROOT_PATH "${QVZ_ZIG_DIR}/lib/libc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${_qvz_source_dir}/scripts/winarm64-run")
