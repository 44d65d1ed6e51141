# Suite of the converter's option table and option storage.
add_executable(converter_options_tests
  ${CMAKE_CURRENT_LIST_DIR}/OptionParserTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterOptionsTest.cpp
)
target_link_libraries(converter_options_tests PRIVATE converter GTest::gtest_main)
gtest_discover_tests(converter_options_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)

# An option row over a field of another type than its flags store must not
# compile.
add_test(NAME OptionRows.FieldOfAnotherTypeDoesNotCompile
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/options/field_row_check.sh ${CMAKE_CXX_COMPILER}
          ${CMAKE_SOURCE_DIR}/converter)
set_tests_properties(OptionRows.FieldOfAnotherTypeDoesNotCompile PROPERTIES TIMEOUT 120)
