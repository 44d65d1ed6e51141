# Audio decoders of the DVD source: LPCM and DTS (through libdca) here,
# AC-3, MPEG audio and the resampler in their own folders.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LpcmDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DtsDecoder.cpp
)
target_link_libraries(dvdsource PUBLIC PkgConfig::LIBDCA)

file(GLOB DVD_AUDIO_PARTS ${CMAKE_CURRENT_LIST_DIR}/*/sources.cmake)
foreach(part ${DVD_AUDIO_PARTS})
  include(${part})
endforeach()
