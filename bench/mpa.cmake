# The DVD source's MPEG audio decoder against libavcodec's mp2float, and the
# resampler's real-time factor (needs the test fixtures for the mp2 stream).
if(TARGET testsupport)
  add_executable(mpa_bench ${CMAKE_CURRENT_LIST_DIR}/mpa_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/dvd/audio/MpaReference.cpp)
  target_include_directories(mpa_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/dvd/audio)
  target_link_libraries(mpa_bench PRIVATE dvdsource testsupport)
endif()
