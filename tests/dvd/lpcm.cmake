# The LPCM decoder and its place in the dispatch.
add_executable(dvd_lpcm_tests ${CMAKE_CURRENT_LIST_DIR}/LpcmTest.cpp)
target_include_directories(dvd_lpcm_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(dvd_lpcm_tests PRIVATE dvdsource GTest::gtest_main)
gtest_discover_tests(dvd_lpcm_tests DISCOVERY_TIMEOUT 60)
