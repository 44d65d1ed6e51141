# Suites of the simple player: its rules in process (qbplay_unit_tests), and
# real runs of the player in child processes (qbplay_run_tests) through the
# probe program, headless on SDL's dummy video and disk audio drivers.
set(QBPLAY_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/player)

add_executable(qbplay_probe ${QBPLAY_TEST_DIR}/QbplayProbe.cpp)
target_link_libraries(qbplay_probe PRIVATE converter testsupport)

add_executable(qbplay_unit_tests
  ${QBPLAY_TEST_DIR}/PacketQueueTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerRulesTest.cpp
)
target_link_libraries(qbplay_unit_tests PRIVATE converter testsupport GTest::gtest_main)
gtest_discover_tests(qbplay_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

add_executable(qbplay_run_tests
  ${QBPLAY_TEST_DIR}/ChildRun.cpp
  ${QBPLAY_TEST_DIR}/PlayerRunSupport.cpp
  ${QBPLAY_TEST_DIR}/PlayerExitTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerAudioTest.cpp
  ${QBPLAY_TEST_DIR}/PlayerVideoTest.cpp
)
target_compile_definitions(qbplay_run_tests PRIVATE
  QBPLAY_PROBE_PATH="$<TARGET_FILE:qbplay_probe>" QBPLAY_PATH="$<TARGET_FILE:qbplay>")
target_include_directories(qbplay_run_tests PRIVATE ${QBPLAY_TEST_DIR})
target_link_libraries(qbplay_run_tests PRIVATE testsupport GTest::gtest_main)
add_dependencies(qbplay_run_tests qbplay_probe qbplay)
gtest_discover_tests(qbplay_run_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
