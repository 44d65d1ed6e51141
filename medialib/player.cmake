# The file player.
target_sources(quillbox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FilePlayerImpl.cpp
)
