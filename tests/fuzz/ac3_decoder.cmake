# The AC-3 decoder over damaged streams.
loopsmith_fuzzer(ac3_decoder SOURCES ${CMAKE_CURRENT_LIST_DIR}/ac3_decoder.cpp LIBS dvdsource)
