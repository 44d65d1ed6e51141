# The decoding engine: frame-rate conversion and the PCM share per frame, and
# whole titles against libavcodec.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
# ac3_fixture comes from ac3.cmake, included before this file.
add_executable(dvd_engine_tests
  ${CMAKE_CURRENT_LIST_DIR}/engine/FrameRateConversionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineTestSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineReferenceTest.cpp
)
target_include_directories(dvd_engine_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/engine)
target_link_libraries(dvd_engine_tests PRIVATE dvdsource dvdfixtures ac3_fixture GTest::gtest_main)
gtest_discover_tests(dvd_engine_tests DISCOVERY_TIMEOUT 60)
