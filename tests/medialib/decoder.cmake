# Suites of the file decoder, the rescaler and the sample-format converter.
set(DECODER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/decoder)
file(GLOB DECODER_TEST_SOURCES CONFIGURE_DEPENDS ${DECODER_TEST_DIR}/*.cpp)

add_executable(medialib_decoder_tests ${DECODER_TEST_SOURCES})
target_link_libraries(medialib_decoder_tests PRIVATE quillbox testsupport GTest::gtest_main)
gtest_discover_tests(medialib_decoder_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
