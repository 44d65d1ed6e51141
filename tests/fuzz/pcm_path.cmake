# The PCM path and resampler on arbitrary blocks, rates and output words.
loopsmith_fuzzer(pcm_path SOURCES ${CMAKE_CURRENT_LIST_DIR}/PcmPathFuzz.cpp LIBS dvdsource)
