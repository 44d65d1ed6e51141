# Suite of the command-line utilities shared by the tools.
add_executable(converter_commandline_tests ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp)
target_link_libraries(converter_commandline_tests PRIVATE converter GTest::gtest_main)
gtest_discover_tests(converter_commandline_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
