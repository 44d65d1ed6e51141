# The "ifo" input format through the media library's file decoder.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
add_executable(dvd_format_tests
  ${CMAKE_CURRENT_LIST_DIR}/format/IfoFormatTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format/IfoSeekTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format/IfoFaultsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format/IfoTracksTest.cpp
)
target_link_libraries(dvd_format_tests PRIVATE quillbox dvdenginefixtures GTest::gtest_main)
gtest_discover_tests(dvd_format_tests DISCOVERY_TIMEOUT 60)
