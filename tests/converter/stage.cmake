# Suite of the stage's option handling end to end: -target, preset files,
# attachments, chapters and metadata maps, the session description of RTP
# outputs, key commands, DVD titles as input and interrupted blocking reads.
include(${CMAKE_CURRENT_LIST_DIR}/../dvd/fixtures.cmake)
set(STAGE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/stage)
add_executable(converter_stage_tests
  ${STAGE_TEST_DIR}/StageTestSupport.cpp
  ${STAGE_TEST_DIR}/TargetTest.cpp
  ${STAGE_TEST_DIR}/PresetTest.cpp
  ${STAGE_TEST_DIR}/AttachmentChapterTest.cpp
  ${STAGE_TEST_DIR}/SessionDescriptionTest.cpp
  ${STAGE_TEST_DIR}/DvdTitleInputTest.cpp
  ${STAGE_TEST_DIR}/BlockingReadTest.cpp
  ${STAGE_TEST_DIR}/KeyCommandTest.cpp)
target_include_directories(converter_stage_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${STAGE_TEST_DIR})
target_link_libraries(converter_stage_tests PRIVATE converter testsupport dvdfixtures GTest::gtest_main)
gtest_discover_tests(converter_stage_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
