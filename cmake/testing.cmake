# GoogleTest from Debian's sources, built for whichever target this tree builds.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GCC 12's optimiser reports a false -Wrestrict inside gtest's own sources.
target_compile_options(gtest PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)

# lolrank_test(NAME SOURCES... LIBS ...): one test executable, one ctest entry.
# On Windows builds ctest runs it under Wine through the crosscompiling emulator.
function(lolrank_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# lolrank_network_tests(NAME...): labels tests that talk to a server (on
# loopback) "network". tools/test-all runs them in a pass of their own;
# `ctest -L network` picks them, `ctest -LE network` the rest.
function(lolrank_network_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS network)
endfunction()
