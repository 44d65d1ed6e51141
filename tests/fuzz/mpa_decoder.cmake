# The MPEG audio decoder on arbitrary bytes in arbitrary pieces.
loopsmith_fuzzer(mpa_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/MpaDecoderFuzz.cpp LIBS dvdsource)
