# The simple player "qbplay": state, queues, reading, decoding, audio output,
# clocks, refresh, display and the event loop, on SDL2.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VideoState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PrintError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadLimits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DecoderOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChannelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Seek.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FilterInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubtitleColour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubtitleDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Clocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RefreshTiming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Refresh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureRect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Display.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EventLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlayerOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimplePlayer.cpp
)
target_link_libraries(converter PUBLIC PkgConfig::SDL2)
