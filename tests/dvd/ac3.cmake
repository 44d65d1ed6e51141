# The AC-3 decoder: tables, transform, frame handling and the comparison with
# libavcodec's decoder on streams its encoder writes at test time.
add_library(ac3_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/audio/Ac3Fixture.cpp)
target_include_directories(ac3_fixture PUBLIC ${CMAKE_CURRENT_LIST_DIR}/audio)
target_link_libraries(ac3_fixture PUBLIC testsupport)

add_executable(ac3_tests
  ${CMAKE_CURRENT_LIST_DIR}/audio/Ac3ReferenceTest.cpp
)
target_link_libraries(ac3_tests PRIVATE dvdsource ac3_fixture GTest::gtest_main)
target_link_options(ac3_tests PRIVATE LINKER:--as-needed)
gtest_discover_tests(ac3_tests DISCOVERY_TIMEOUT 60)
