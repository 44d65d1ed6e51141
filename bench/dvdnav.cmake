# The DVD reader against plain read() (needs the DVD fixtures).
if(TARGET dvdfixtures)
  add_executable(dvdnav_bench ${CMAKE_CURRENT_LIST_DIR}/dvdnav_bench.cpp)
  target_link_libraries(dvdnav_bench PRIVATE dvdsource dvdfixtures)
endif()
