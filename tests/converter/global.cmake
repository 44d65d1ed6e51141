# Suites of the global-state transcoder: runs in process (entry, mapping,
# progress, quiet mode, terminal, stop) and the qbconvert program in child
# processes (exit statuses, signals on a slow input, the jobs of a shell user).
include(${CMAKE_CURRENT_LIST_DIR}/../dvd/fixtures.cmake)
set(GLOBAL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/global)
add_executable(converter_global_tests
  ${GLOBAL_TEST_DIR}/TranscoderMainTest.cpp
  ${GLOBAL_TEST_DIR}/TranscoderTerminalTest.cpp
  ${GLOBAL_TEST_DIR}/QbconvertProgramTest.cpp
  ${GLOBAL_TEST_DIR}/QbconvertShellTest.cpp
  ${GLOBAL_TEST_DIR}/ProgramRun.cpp
  ${GLOBAL_TEST_DIR}/StreamMappingTest.cpp)
target_include_directories(converter_global_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${GLOBAL_TEST_DIR})
target_compile_definitions(converter_global_tests PRIVATE QBCONVERT_PATH="$<TARGET_FILE:qbconvert>")
# Counts the network de-initialisations the library makes.
target_link_options(converter_global_tests PRIVATE -Wl,--wrap=avformat_network_deinit)
target_link_libraries(converter_global_tests PRIVATE converter testsupport dvdfixtures converter_probe GTest::gtest_main)
add_dependencies(converter_global_tests qbconvert)
gtest_discover_tests(converter_global_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
