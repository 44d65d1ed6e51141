# Subpicture decoding and overlay, against hand-built units and spumux output
# (decoded by libavcodec's dvdsub as the reference).
add_executable(dvd_subpicture_tests
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/ControlSequenceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/DrawingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/OverlayTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/ReferenceDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/SpumuxFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/SpumuxReferenceTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/UnitAssemblyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subpicture/UnitBuilder.cpp
)
target_compile_definitions(dvd_subpicture_tests PRIVATE SPUMUX_PROGRAM="${SPUMUX_PROGRAM}")
target_link_libraries(dvd_subpicture_tests PRIVATE dvdsource testsupport GTest::gtest_main)
gtest_discover_tests(dvd_subpicture_tests DISCOVERY_TIMEOUT 60)
# Each discovered test runs in a process of its own: load only the libraries it uses.
target_link_options(dvd_subpicture_tests PRIVATE LINKER:--as-needed)
