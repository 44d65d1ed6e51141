# The converter's H.264 → MPEG-4 transcode against a bare libav decode-filter-encode loop.
if(TARGET testsupport AND TARGET converter)
  add_executable(transcode_bench ${CMAKE_CURRENT_LIST_DIR}/transcode_bench.cpp)
  target_link_libraries(transcode_bench PRIVATE converter testsupport)
endif()
