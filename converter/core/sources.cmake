# The converter object, its option table and handlers, and the stages it is built from.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConverterHandlers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConverterTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PendingTranscodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunSteps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeStageFactory.cpp
)
