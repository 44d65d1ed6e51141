# The video filter graph of encoded video streams, and the link through a
# user chain that the simple player uses too.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VideoGraph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChainLink.cpp
)
