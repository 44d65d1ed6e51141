# Suites of decoding, filtering and encoding: transcodes end to end (probed
# with libavformat, decoded with libavcodec) and the coding parts.
set(ENCODE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/encode)
add_executable(converter_encode_tests
  ${ENCODE_TEST_DIR}/EncodeSupport.cpp
  ${ENCODE_TEST_DIR}/TranscodeVideoTest.cpp
  ${ENCODE_TEST_DIR}/TranscodeAudioTest.cpp
  ${ENCODE_TEST_DIR}/CodingPartsTest.cpp
  ${ENCODE_TEST_DIR}/ConcatTest.cpp
  ${ENCODE_TEST_DIR}/EncodeOptionsTest.cpp
  ${ENCODE_TEST_DIR}/PsnrTest.cpp
  ${ENCODE_TEST_DIR}/EncoderControlTest.cpp
  ${ENCODE_TEST_DIR}/DvbSubtitleTest.cpp)
target_include_directories(converter_encode_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${ENCODE_TEST_DIR})
target_link_libraries(converter_encode_tests PRIVATE converter testsupport converter_probe GTest::gtest_main)
gtest_discover_tests(converter_encode_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
