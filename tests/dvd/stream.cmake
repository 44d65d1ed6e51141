# Stream input and dispatch against libavformat, LPCM and DTS through the
# dispatch, and the scan of plain MPEG files.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
add_executable(dvd_stream_tests
  ${CMAKE_CURRENT_LIST_DIR}/StreamDispatchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScanTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSyncTest.cpp
)
target_link_libraries(dvd_stream_tests PRIVATE dvdsource dvdfixtures GTest::gtest_main)
gtest_discover_tests(dvd_stream_tests DISCOVERY_TIMEOUT 60)
