# Settings every target of the build shares, each written once: the Windows runtime, the
# sanitizers, coverage, and what a release build of the shipped library adds.
include_guard(GLOBAL)

if(WIN32)
  # Every DLL and program carries its own C and C++ runtime: a user's Windows, like Wine, has no
  # libstdc++, libgcc or winpthread DLL to find. No link time in the PE header or the export
  # directory (both 0), so the checksum over them is the same at every build too.
  if(QVZ_ZIG)
    # Zig links its runtimes statically by itself, and its linker takes no option for the time
    # stamp: qvz_pe_tidy clears it after linking.
    add_link_options(-static)
  else()
    add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp)
  endif()
endif()

# A release build is the same bytes wherever the sources and the build folder are: no path of
# either in what the compiler writes (__FILE__, debug and LTO data). A debug build keeps them
# for the debugger.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=;-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>")

if(QVZ_LIBCXX)
  # Another standard library than libstdc++: each header has to include what it uses.
  add_compile_options(-stdlib=libc++)
  add_link_options(-stdlib=libc++)
endif()

if(QVZ_SANITIZE)
  # Instruments every target; a debug build optimises a little, as the sanitizers advise.
  add_compile_options(-fsanitize=${QVZ_SANITIZE} -fno-omit-frame-pointer $<$<CONFIG:Debug>:-O1>)
  add_link_options(-fsanitize=${QVZ_SANITIZE})
  if(QVZ_SANITIZE MATCHES "undefined")
    # Every report stops the program. The function check is off: the host calls the plugin's
    # routines through untyped table slots.
    add_compile_options(-fno-sanitize=function -fno-sanitize-recover=all)
  endif()
  # The sanitizers' reports (log_path in the test presets): the host simulator points standard
  # error at a capture file while the plugin runs.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/sanitizer-logs)
endif()

if(QVZ_COVERAGE)
  # Counters for gcovr, exact under the stress suite's threads; no optimisation to blur the lines.
  add_compile_options(--coverage -fprofile-update=atomic -O0)
  add_link_options(--coverage)
endif()

# Clang's LTO objects are bitcode, which the tests that link the plugin's objects without LTO
# cannot take with the system's linker: the libcxx preset turns it off (QVZ_IPO).
option(QVZ_IPO "Optimise the shipped library across translation units in a release build" ON)
set(QVZ_IPO_SUPPORTED OFF)
if(QVZ_IPO)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT QVZ_IPO_SUPPORTED OUTPUT QVZ_IPO_OUTPUT LANGUAGES CXX)
endif()

# plugin-host on Linux built to run wherever the plugin loads (host/glibc_floor.cpp); not under
# a sanitizer's or coverage's runtime, whose calls it would pass by, nor with clang.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT QVZ_SANITIZE AND NOT QVZ_COVERAGE)
  set(QVZ_GLIBC_FLOOR ON)
else()
  set(QVZ_GLIBC_FLOOR OFF)
endif()

# The shipped library's own settings.
#   qvz_shipped_library(OBJECTS LIBRARY)
# Hardened as each platform's packages are: a stack protector everywhere (on Windows libssp,
# linked statically like the rest of the runtime); on Linux fortified libc calls where the
# compiler optimises, and every relocation done at load with the tables read-only afterwards
# (full RELRO) and a non-executable stack. A release build is optimised across translation units,
# so the bridge's layers fold into the few routines the host calls, and stripped.
function(qvz_shipped_library objects library)
  target_compile_options(${objects} PRIVATE -fstack-protector-strong)
  # Whatever links the objects links the protector's runtime too.
  target_link_options(${objects} INTERFACE -fstack-protector-strong)
  if(NOT WIN32)
    if(NOT QVZ_SANITIZE)
      # The sanitizers check these calls themselves.
      target_compile_definitions(${objects} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    endif()
    target_link_options(${library} PRIVATE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
  endif()
  set_property(TARGET ${objects} ${library} PROPERTY INTERPROCEDURAL_OPTIMIZATION_RELEASE ${QVZ_IPO_SUPPORTED})
  target_link_options(${library} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  qvz_pe_tidy(${library} DROP_UNWINDER_EXPORTS)
endfunction()

# What Zig's linker cannot leave out of a PE file, taken out after linking (scripts/pe-tidy.py):
# the link time (with the checksum made afresh), and with DROP_UNWINDER_EXPORTS the functions its
# bundled libunwind marks dllexport; CLEAR_DLL_CHARACTERISTICS clears header flags (the hardening
# checker's samples). Nothing to do in the other builds.
#   qvz_pe_tidy(TARGET [DROP_UNWINDER_EXPORTS] [CLEAR_DLL_CHARACTERISTICS MASK])
function(qvz_pe_tidy target)
  if(NOT QVZ_ZIG)
    return()
  endif()
  cmake_parse_arguments(ARG "DROP_UNWINDER_EXPORTS" "CLEAR_DLL_CHARACTERISTICS" "" ${ARGN})
  find_program(QVZ_PYTHON3 python3 REQUIRED)
  set(options "")
  if(ARG_DROP_UNWINDER_EXPORTS)
    list(APPEND options --drop-unwinder-exports)
  endif()
  if(ARG_CLEAR_DLL_CHARACTERISTICS)
    list(APPEND options --clear-dll-characteristics ${ARG_CLEAR_DLL_CHARACTERISTICS})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${QVZ_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/pe-tidy.py ${options} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()

# A program that takes paths: on Windows its code page is UTF-8, as the paths it is given are.
function(qvz_utf8_program target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/utf8.rc)
  endif()
endfunction()
