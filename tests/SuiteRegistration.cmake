# How the test programs are registered with ctest: every call of
# gtest_discover_tests in this tree lands here.
#
# A test program runs as one ctest test named after its target, all its tests
# in one process, so that its fixtures are written once and the program starts
# once. The arguments are those of CMake's gtest_discover_tests:
#   PROPERTIES        ctest properties of the program's test; TIMEOUT (default
#                     120) is the limit of each test in it: the program's
#                     watchdog (tests/support/TestWatchdog.cpp) ends a test
#                     that runs past it and names that test. ctest's own
#                     limit for the whole program is LOOPSMITH_SUITE_TIMEOUT.
#   EXTRA_ARGS        further arguments of the program
#   WORKING_DIRECTORY where it runs (default: the current binary folder)
# and one more keyword:
#   REALTIME          the program's tests wait on real time (playback at its
#                     pace, timers, timed waits) and use little CPU: it carries
#                     the label "realtime", starts before the others and takes
#                     no core. Every other program takes one core (the ctest
#                     resource "cores"), so with scripts/run-ctest.sh as many
#                     CPU-bound programs run as there are cores and the
#                     real-time ones run beside them.
# TEST_PREFIX, TEST_SUFFIX, DISCOVERY_TIMEOUT, DISCOVERY_MODE, TEST_LIST,
# TEST_FILTER and the NO_PRETTY_* options are accepted and have no use here:
# nothing is discovered at build time.
#
# GoogleTest's summary names every failed test in the program's output, which
# ctest shows for a failed program (--output-on-failure).

set(LOOPSMITH_SUITE_TIMEOUT 1500 CACHE STRING "ctest's limit in seconds for one whole test program")
set(LOOPSMITH_DEFAULT_TEST_TIMEOUT 120)

# The watchdog that holds each test to its limit, in every test program.
add_library(testwatchdog OBJECT ${CMAKE_CURRENT_LIST_DIR}/support/TestWatchdog.cpp)
target_link_libraries(testwatchdog PRIVATE GTest::gtest)

function(gtest_discover_tests target)
  cmake_parse_arguments(S "NO_PRETTY_TYPES;NO_PRETTY_VALUES;REALTIME"
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_LIST;TEST_FILTER"
    "EXTRA_ARGS;PROPERTIES" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gtest_discover_tests(${target}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT S_WORKING_DIRECTORY)
    set(S_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  target_link_libraries(${target} PRIVATE testwatchdog)

  add_test(NAME ${target}
    COMMAND ${target} --gtest_brief=1 ${S_EXTRA_ARGS}
    WORKING_DIRECTORY ${S_WORKING_DIRECTORY})

  # PROPERTIES comes flattened: a name in capitals starts a property, the
  # words after it are its values (ENVIRONMENT may hold several).
  set(testTimeout ${LOOPSMITH_DEFAULT_TEST_TIMEOUT})
  set(name "")
  foreach(word IN LISTS S_PROPERTIES)
    if(word MATCHES "^[A-Z][A-Z_]*$")
      set(name ${word})
    elseif(name STREQUAL "")
      message(FATAL_ERROR "gtest_discover_tests(${target}): property value '${word}' without a name")
    elseif(name STREQUAL "TIMEOUT")
      set(testTimeout ${word})
    else()
      set_property(TEST ${target} APPEND PROPERTY ${name} "${word}")
    endif()
  endforeach()
  set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT "LOOPSMITH_TEST_TIMEOUT=${testTimeout}")
  set_property(TEST ${target} PROPERTY TIMEOUT ${LOOPSMITH_SUITE_TIMEOUT})
  if(S_REALTIME)
    set_property(TEST ${target} APPEND PROPERTY LABELS realtime)
    set_property(TEST ${target} PROPERTY COST 1000)
  else()
    set_property(TEST ${target} PROPERTY RESOURCE_GROUPS "cores:1")
  endif()
endfunction()
