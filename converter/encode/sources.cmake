# Encoding: encoder parameters and opening, video sync and encoding, audio
# volume/resampling/FIFO/encoding, subtitles, pass logs, statistics, and the
# frame-coding facade.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodedPackets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncoderParameters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodingCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FormatChoice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PassLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubtitleEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoEncoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoStats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoSync.cpp
)
