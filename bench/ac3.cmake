# The AC-3 decoder against libavcodec's on streams its encoder writes.
if(TARGET ac3_fixture)
  add_executable(ac3_bench ${CMAKE_CURRENT_LIST_DIR}/ac3_bench.cpp)
  target_link_libraries(ac3_bench PRIVATE dvdsource ac3_fixture)
endif()
