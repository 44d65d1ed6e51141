# The transcode stage: input and output opening, stream selection and maps,
# metadata and chapters, output streams and their options, set-up, packet loop,
# stream copy, progress.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AttachmentDump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AttachmentStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodecLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EncodeOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyPoll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Progress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StageSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetPresets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TranscodeStageImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WaitingInput.cpp
)
