# Stream input: the input buffer, the program-stream walk and the audio and
# subpicture dispatch.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioSync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioDispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MpegScan.cpp
)
