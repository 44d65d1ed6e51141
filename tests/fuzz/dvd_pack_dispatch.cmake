# The pack parser and the stream input's dispatch.
loopsmith_fuzzer(dvd_pack_dispatch SOURCES ${CMAKE_CURRENT_LIST_DIR}/dvd_pack_dispatch_fuzzer.cpp LIBS dvdsource)
