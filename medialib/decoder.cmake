# The file decoder with its parts (medialib/decoder/) and its dialogue-line
# parser, the video rescaler and the audio sample-format converter.
target_sources(quillbox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileDecoderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDecoderImplASS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/StreamCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/demux/Demuxer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/demux/MediaDescription.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/decode/StreamDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/audio/Resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/audio/AudioBlocker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/picture/PictureOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/picture/TargetPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/seek/SeekPolicy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/PictureQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/LibassRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/SubtitleBlend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/DialogueTrack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/StreamSubtitles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/EmbeddedSubtitles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/OuterFileSubtitles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decoder/subtitle/AssScriptSubtitles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyFrameDistance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoReScalerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioSampleFormatChanngerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ResamplerSetup.cpp
)
target_link_libraries(quillbox PUBLIC PkgConfig::LIBASS)
