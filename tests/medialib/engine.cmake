# Suites of the playback engine: buffers and pools, audio functions, presenter.
set(ENGINE_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/engine)

add_executable(engine_buffer_tests
  ${ENGINE_TEST_DIR}/EngineTestUtil.cpp
  ${ENGINE_TEST_DIR}/BufferTest.cpp
  ${ENGINE_TEST_DIR}/PoolTest.cpp
)
target_link_libraries(engine_buffer_tests PRIVATE quillbox testsupport GTest::gtest_main)
gtest_discover_tests(engine_buffer_tests REALTIME DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

add_executable(engine_audio_tests
  ${ENGINE_TEST_DIR}/EngineTestUtil.cpp
  ${ENGINE_TEST_DIR}/AudioApiTest.cpp
)
target_link_libraries(engine_audio_tests PRIVATE quillbox testsupport GTest::gtest_main)
gtest_discover_tests(engine_audio_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

add_executable(engine_presenter_tests
  ${ENGINE_TEST_DIR}/EngineTestUtil.cpp
  ${ENGINE_TEST_DIR}/VAPlayerTest.cpp
  ${ENGINE_TEST_DIR}/OverlayTest.cpp
)
target_link_libraries(engine_presenter_tests PRIVATE quillbox testsupport PkgConfig::SDL2 GTest::gtest_main)
gtest_discover_tests(engine_presenter_tests REALTIME DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
