# The command-line programs over the converter library.
add_executable(qbplay ${CMAKE_CURRENT_LIST_DIR}/qbplay.cpp)
target_link_libraries(qbplay PRIVATE converter)
add_executable(qbconvert ${CMAKE_CURRENT_LIST_DIR}/qbconvert.cpp)
target_link_libraries(qbconvert PRIVATE converter)
