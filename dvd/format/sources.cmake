# The "ifo" input format over the decoding engine.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/IfoDemuxer.cpp
)
