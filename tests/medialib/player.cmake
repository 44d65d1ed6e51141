# Suites of the file player: the whole suite, and the cycle tests that also
# run under ThreadSanitizer.
set(PLAYER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/player)

add_executable(player_tests
  ${PLAYER_TEST_DIR}/PlayerTestUtil.cpp
  ${PLAYER_TEST_DIR}/PlayerOpenTest.cpp
  ${PLAYER_TEST_DIR}/PlayerAudioTest.cpp
  ${PLAYER_TEST_DIR}/PlayerVideoTest.cpp
  ${PLAYER_TEST_DIR}/PlayerRobustnessTest.cpp
  ${PLAYER_TEST_DIR}/PlayerCycleTest.cpp
)
target_link_libraries(player_tests PRIVATE quillbox testsupport GTest::gtest_main)
gtest_discover_tests(player_tests REALTIME DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

add_executable(player_tsan_tests
  ${PLAYER_TEST_DIR}/PlayerTestUtil.cpp
  ${PLAYER_TEST_DIR}/PlayerCycleTest.cpp
)
target_compile_definitions(player_tsan_tests PRIVATE PLAYER_CYCLES=12)
target_link_libraries(player_tsan_tests PRIVATE quillbox testsupport GTest::gtest_main)
gtest_discover_tests(player_tsan_tests REALTIME TEST_PREFIX "tsan." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
