# Subpicture decoding and overlay of the DVD source.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureCanvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpicturePainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpicturePalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureRunLength.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SubpictureUnitAssembler.cpp
)
