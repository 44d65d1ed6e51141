# The decoding engine: frame-rate conversion and the PCM share per frame, and
# whole titles against libavcodec.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
# ac3_fixture comes from ac3.cmake, included before this file.
add_library(dvdenginefixtures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineFixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineTestSupport.cpp
)
target_include_directories(dvdenginefixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR}/engine)
target_link_libraries(dvdenginefixtures PUBLIC dvdsource dvdfixtures)

add_executable(dvd_engine_tests
  ${CMAKE_CURRENT_LIST_DIR}/engine/FrameRateConversionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineReferenceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineTracksTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineFilmTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/EngineEndTest.cpp
)
target_link_libraries(dvd_engine_tests PRIVATE dvdenginefixtures ac3_fixture GTest::gtest_main)
gtest_discover_tests(dvd_engine_tests DISCOVERY_TIMEOUT 60)
