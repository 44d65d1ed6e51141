# The converter object, its state, option table and handlers, and the transcode hook.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConverterHandlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingTranscodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeStageFactory.cpp
)
