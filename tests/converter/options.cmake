# Suite of the converter's option table and option storage.
add_executable(converter_options_tests
  ${CMAKE_CURRENT_LIST_DIR}/OptionParserTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterOptionsTest.cpp
)
target_link_libraries(converter_options_tests PRIVATE converter GTest::gtest_main)
gtest_discover_tests(converter_options_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
