# Suites of the transcode stage: remux end to end, limits, maps, metadata,
# pause/stop from another thread, and the stage's small parts.
set(TRANSCODE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/transcode)
add_executable(converter_transcode_tests
  ${TRANSCODE_TEST_DIR}/RemuxTest.cpp
  ${TRANSCODE_TEST_DIR}/PauseTest.cpp
  ${TRANSCODE_TEST_DIR}/StagePartsTest.cpp)
target_include_directories(converter_transcode_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(converter_transcode_tests PRIVATE converter testsupport converter_probe GTest::gtest_main)
gtest_discover_tests(converter_transcode_tests REALTIME DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
