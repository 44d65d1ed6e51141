# Title-set navigation: IFO parsing against libdvdread, sector reading and
# the title buffer, the pack parser.
include(${CMAKE_CURRENT_LIST_DIR}/fixtures.cmake)
add_executable(dvd_nav_tests
  ${CMAKE_CURRENT_LIST_DIR}/NavIfoTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NavReaderTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NavPackTest.cpp
)
target_link_libraries(dvd_nav_tests PRIVATE dvdsource dvdfixtures PkgConfig::DVDREAD GTest::gtest_main)
gtest_discover_tests(dvd_nav_tests DISCOVERY_TIMEOUT 60)
