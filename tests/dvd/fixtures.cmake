# DVD fixtures: program streams over the "dvd" muxer and dvdauthor title sets.
if(NOT TARGET dvdfixtures)
  add_library(dvdfixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/DvdFixtures.cpp)
  target_include_directories(dvdfixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(dvdfixtures PUBLIC testsupport PkgConfig::FFMPEG)
endif()
