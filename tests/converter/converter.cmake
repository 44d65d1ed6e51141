# Suites of the converter object, its option table and the command-line utilities.
set(CONVERTER_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(converter_object_tests ${CONVERTER_TEST_DIR}/ConvertFilesTest.cpp)
target_link_libraries(converter_object_tests PRIVATE converter GTest::gtest_main)
gtest_discover_tests(converter_object_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
