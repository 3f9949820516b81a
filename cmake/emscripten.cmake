# The WebAssembly build with Debian's emscripten (package emscripten): its own CMake platform file,
# and Debian's Node.js modules for the step of the link that runs JavaScript (the node on PATH may
# be another one, which does not look there).
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
# C++ exceptions everywhere (emscripten ignores them by default): the audit's bad input is one.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
