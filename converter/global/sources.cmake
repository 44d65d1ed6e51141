# The global-state transcoder: its process-wide instance over the shared
# stage, the stream mapping report, the terminal and the termination signals.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GlobalTranscoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamMapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminalMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminationSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscoderEntry.cpp
)
