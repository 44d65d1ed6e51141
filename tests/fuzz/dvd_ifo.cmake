# The VTS IFO parser.
loopsmith_fuzzer(dvd_ifo SOURCES ${CMAKE_CURRENT_LIST_DIR}/dvd_ifo_fuzzer.cpp LIBS dvdsource)
