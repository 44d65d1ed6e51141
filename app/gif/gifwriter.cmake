# The GIF writing core: frame plan, layer compositing, palette, MagickWand
# image list and the writer; its tests and its bench.
set(GIFWRITER_DIR ${CMAKE_CURRENT_LIST_DIR})

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui)
pkg_check_modules(GIFWRITER_MAGICKWAND REQUIRED IMPORTED_TARGET MagickWand)

add_library(gifwriter STATIC
  ${GIFWRITER_DIR}/GIFSnapshot.cpp
  ${GIFWRITER_DIR}/GIFFramePlan.cpp
  ${GIFWRITER_DIR}/LayerPlacement.cpp
  ${GIFWRITER_DIR}/GIFCompose.cpp
  ${GIFWRITER_DIR}/GIFPalette.cpp
  ${GIFWRITER_DIR}/GIFWriter.cpp
  ${GIFWRITER_DIR}/GIFDump.cpp)
target_include_directories(gifwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(gifwriter
  PUBLIC quillbox platform Qt6::Gui
  PRIVATE PkgConfig::GIFWRITER_MAGICKWAND)

if(LOOPSMITH_TESTS AND TARGET testsupport)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB GIFWRITER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/app/gif/*.cpp)
  add_executable(gifwriter_tests ${GIFWRITER_TEST_SOURCES})
  set_target_properties(gifwriter_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/app/gif)
  target_compile_options(gifwriter_tests PRIVATE ${LOOPSMITH_TEST_COMPILE_OPTIONS})
  target_link_libraries(gifwriter_tests PRIVATE
    gifwriter testsupport PkgConfig::GIFWRITER_MAGICKWAND GTest::gtest Threads::Threads)
  gtest_discover_tests(gifwriter_tests
    TEST_PREFIX "gif."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endif()

if(LOOPSMITH_BENCH AND TARGET testsupport)
  add_executable(gif_bench ${CMAKE_SOURCE_DIR}/bench/gif_bench.cpp)
  set_target_properties(gif_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(gif_bench PRIVATE ${LOOPSMITH_TEST_COMPILE_OPTIONS})
  target_link_libraries(gif_bench PRIVATE gifwriter testsupport PkgConfig::GIFWRITER_MAGICKWAND)
endif()
