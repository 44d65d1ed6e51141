# The MPEG-1/MPEG-2 video decoder and its picture output.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Blocks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ByteSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Headers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionKernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionVectors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Prediction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScanTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VideoDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VlcLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VlcTables.cpp
)
# The transform and the prediction loops are written for the vectoriser.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Idct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MotionKernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameStore.cpp
  PROPERTIES COMPILE_OPTIONS "-O3")
