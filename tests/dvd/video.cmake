# The MPEG-1/MPEG-2 video decoder and its picture output.
add_executable(dvd_video_tests
  ${CMAKE_CURRENT_LIST_DIR}/video/VideoFixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/DecoderMatchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/SyntheticStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/VlcTablesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/BitReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/BlocksTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/IdctTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/MotionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/FrameStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/SyntheticDecodeTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/HeadersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/RobustnessTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video/CutPictureTest.cpp
)
target_include_directories(dvd_video_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/video)
target_link_libraries(dvd_video_tests PRIVATE dvdsource testsupport GTest::gtest_main)
gtest_discover_tests(dvd_video_tests DISCOVERY_TIMEOUT 60)
