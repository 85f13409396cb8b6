# GoogleTest built from its sources, for builds that find no installed copy of
# it (a cross build for Windows: Debian ships the sources in googletest).
# Gives the same targets as find_package(GTest): GTest::gtest, GTest::gmock, ...
set(VTK_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources, used when no installed GoogleTest is found")
if(NOT EXISTS ${VTK_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest not found: install it, or set VTK_GTEST_SOURCE_DIR to its sources")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VTK_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Third-party code: its warnings are not ours to fail on.
foreach(t gtest gtest_main gmock gmock_main)
  target_compile_options(${t} PRIVATE -w)
endforeach()
