# The MPEG-1/MPEG-2 video decoder on arbitrary elementary streams.
loopsmith_fuzzer(video_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_decoder_fuzzer.cpp LIBS dvdsource)
