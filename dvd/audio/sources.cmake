# Audio decoders of the DVD source: LPCM, and DTS through libdca.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LpcmDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DtsDecoder.cpp
)
target_link_libraries(dvdsource PUBLIC dca)
