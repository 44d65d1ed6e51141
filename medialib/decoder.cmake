# The file decoder with its subtitle part, the video rescaler and the audio
# sample-format converter.
target_sources(quillbox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileDecoderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDecoderImplASS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyFrameDistance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoReScalerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioSampleFormatChanngerImpl.cpp
)
target_link_libraries(quillbox PUBLIC PkgConfig::LIBASS)
