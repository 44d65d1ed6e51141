# The file decoder against bare libav loops (needs the test fixtures).
if(TARGET testsupport)
  add_executable(decoder_bench ${CMAKE_CURRENT_LIST_DIR}/decoder_bench.cpp)
  target_link_libraries(decoder_bench PRIVATE quillbox testsupport)
endif()
