# The audio resampler (filter design, block processing) and the PCM path.
add_executable(dvd_resample_tests
  ${CMAKE_CURRENT_LIST_DIR}/audio/ResamplerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio/PcmPathTest.cpp
)
target_link_libraries(dvd_resample_tests PRIVATE dvdsource testsupport GTest::gtest_main)
gtest_discover_tests(dvd_resample_tests DISCOVERY_TIMEOUT 60)
