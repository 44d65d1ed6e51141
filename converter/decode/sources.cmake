# Decoding: decoder opening, the send/receive loop and the decoded quality.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameReceiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameQuality.cpp
)
