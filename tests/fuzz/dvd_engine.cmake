# The decoding engine over a whole title.
loopsmith_fuzzer(dvd_engine SOURCES ${CMAKE_CURRENT_LIST_DIR}/dvd_engine_fuzzer.cpp LIBS dvdsource)
