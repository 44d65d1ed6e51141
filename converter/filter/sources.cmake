# The video filter graph of encoded video streams.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VideoGraph.cpp
)
