# The decoding engine: frame-rate conversion and the PCM share per frame.
add_executable(dvd_engine_tests
  ${CMAKE_CURRENT_LIST_DIR}/engine/FrameRateConversionTest.cpp
)
target_link_libraries(dvd_engine_tests PRIVATE dvdsource GTest::gtest_main)
gtest_discover_tests(dvd_engine_tests DISCOVERY_TIMEOUT 60)
