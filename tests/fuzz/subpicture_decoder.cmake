# The subpicture decoder over arbitrary unit streams.
loopsmith_fuzzer(subpicture_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/SubpictureDecoderFuzzer.cpp LIBS dvdsource)
