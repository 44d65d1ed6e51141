# The whole GIF save against a bare libav loop on the same source.
add_executable(gif_bench ${CMAKE_CURRENT_LIST_DIR}/gif_bench.cpp)
target_link_libraries(gif_bench PRIVATE gifwriter testsupport PkgConfig::MAGICKWAND)
