# Suites of the simple player: its rules in process (qbplay_unit_tests), and
# real runs of the player in child processes (qbplay_run_tests) through the
# probe program, headless on SDL's dummy video and disk audio drivers.
set(QBPLAY_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/player)

add_executable(qbplay_probe ${QBPLAY_TEST_DIR}/QbplayProbe.cpp)
target_link_libraries(qbplay_probe PRIVATE converter testsupport)

add_executable(qbplay_unit_tests
  ${QBPLAY_TEST_DIR}/PacketQueueTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerRulesTest.cpp
  ${QBPLAY_TEST_DIR}/StreamCycleTest.cpp
)
target_link_libraries(qbplay_unit_tests PRIVATE converter testsupport GTest::gtest_main)
gtest_discover_tests(qbplay_unit_tests TEST_PREFIX "qbplay." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

add_executable(qbplay_run_tests
  ${QBPLAY_TEST_DIR}/ChildRun.cpp
  ${QBPLAY_TEST_DIR}/PlayerRunSupport.cpp
  ${QBPLAY_TEST_DIR}/PlayerExitTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerAudioTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerVideoTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerSeekSyncTest.cpp
)
target_compile_definitions(qbplay_run_tests PRIVATE
  QBPLAY_PROBE_PATH="$<TARGET_FILE:qbplay_probe>" QBPLAY_PATH="$<TARGET_FILE:qbplay>")
target_include_directories(qbplay_run_tests PRIVATE ${QBPLAY_TEST_DIR})
target_link_libraries(qbplay_run_tests PRIVATE testsupport GTest::gtest_main)
add_dependencies(qbplay_run_tests qbplay_probe qbplay)
gtest_discover_tests(qbplay_run_tests REALTIME TEST_PREFIX "qbplay.run." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# The player's window on an X server: under xvfb-run, captured with xwd.
if(XVFB_RUN AND XWD_PROGRAM)
  add_executable(qbplay_screenshot_tests
    ${QBPLAY_TEST_DIR}/ChildRun.cpp
    ${QBPLAY_TEST_DIR}/PlayerRunSupport.cpp
    ${QBPLAY_TEST_DIR}/PlayerScreenshotTest.cpp)
  target_compile_definitions(qbplay_screenshot_tests PRIVATE
    QBPLAY_PROBE_PATH="$<TARGET_FILE:qbplay_probe>" QBPLAY_PATH="$<TARGET_FILE:qbplay>"
    SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
  target_include_directories(qbplay_screenshot_tests PRIVATE ${QBPLAY_TEST_DIR})
  target_link_libraries(qbplay_screenshot_tests PRIVATE testsupport PkgConfig::MAGICKWAND GTest::gtest_main)
  add_dependencies(qbplay_screenshot_tests qbplay_probe qbplay)
  add_test(NAME qbplay.screenshot
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:qbplay_screenshot_tests>)
  set_tests_properties(qbplay.screenshot PROPERTIES TIMEOUT 120)
else()
  message(STATUS "xvfb-run or xwd not found: the player's screenshot test is not registered")
endif()
