# The MPEG audio decoder: tables, headers, frame gathering, layer I/II
# decoding against libavcodec's float decoders as a black box.
add_executable(dvd_mpa_tests
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaTablesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaHeaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaDecoderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaSynthesisTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaReferenceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/MpaReference.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/Layer1Encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/Layer2Encoder.cpp
)
target_link_libraries(dvd_mpa_tests PRIVATE dvdsource testsupport GTest::gtest_main)
gtest_discover_tests(dvd_mpa_tests DISCOVERY_TIMEOUT 60)
