# The converter's stream-copy remux against a bare libav remux loop.
if(TARGET testsupport AND TARGET converter)
  add_executable(converter_bench ${CMAKE_CURRENT_LIST_DIR}/converter_bench.cpp)
  target_link_libraries(converter_bench PRIVATE converter testsupport)
endif()
