# The DVD source's MPEG-2 video decoder against libavcodec's, one thread each.
add_executable(video_decoder_bench
  ${CMAKE_CURRENT_LIST_DIR}/video_decoder_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/dvd/video/VideoFixtures.cpp
)
target_include_directories(video_decoder_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/dvd/video)
target_link_libraries(video_decoder_bench PRIVATE dvdsource testsupport)
