# The "ifo" path through the file decoder against libavformat+libavcodec
# (needs the DVD fixtures).
if(TARGET dvdfixtures)
  add_executable(ifo_bench ${CMAKE_CURRENT_LIST_DIR}/ifo_bench.cpp)
  target_link_libraries(ifo_bench PRIVATE quillbox dvdfixtures)
endif()
