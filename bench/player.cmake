# The file player's CPU, memory and idle cost against a bare libav loop
# (needs the test fixtures).
if(TARGET testsupport)
  add_executable(player_bench ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp)
  target_link_libraries(player_bench PRIVATE quillbox testsupport)
endif()
