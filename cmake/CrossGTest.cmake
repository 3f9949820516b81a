# GoogleTest for the cross build, compiled from the sources of Debian's
# googletest package. Provides GTest::gtest, GTest::gtest_main, GTest::gmock
# and GTest::gmock_main, the targets find_package(GTest) gives on Linux.
include_guard(GLOBAL)

set(QVZ_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${QVZ_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR
    "GoogleTest sources not found in ${QVZ_GTEST_SOURCE_DIR}; install them with\n"
    "  scripts/ensure-packages.sh googletest")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
# Static archives linked into each test program; BUILD_SHARED_LIBS of the project stays as it is.
set(_qvz_shared_libs ${BUILD_SHARED_LIBS})
set(BUILD_SHARED_LIBS OFF)
add_subdirectory(${QVZ_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
set(BUILD_SHARED_LIBS ${_qvz_shared_libs})
unset(_qvz_shared_libs)

foreach(_qvz_lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${_qvz_lib})
    add_library(GTest::${_qvz_lib} ALIAS ${_qvz_lib})
  endif()
endforeach()
unset(_qvz_lib)

# A later find_package(GTest) finds these targets instead of searching the sysroot.
set(_qvz_gtest_config_dir ${CMAKE_BINARY_DIR}/_deps/gtest-config)
file(WRITE ${_qvz_gtest_config_dir}/GTestConfig.cmake
  "# GoogleTest built from source by cmake/CrossGTest.cmake.\n"
  "if(NOT TARGET GTest::gtest OR NOT TARGET GTest::gtest_main)\n"
  "  set(GTest_FOUND FALSE)\n"
  "  set(GTest_NOT_FOUND_MESSAGE \"include cmake/CrossGTest.cmake first\")\n"
  "endif()\n")
set(GTest_DIR ${_qvz_gtest_config_dir} CACHE PATH "GoogleTest built by cmake/CrossGTest.cmake" FORCE)
unset(_qvz_gtest_config_dir)
set(GTest_FOUND TRUE)
set(GTEST_FOUND TRUE)
