# Decoding: decoder opening and the send/receive loop.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameReceiver.cpp
)
