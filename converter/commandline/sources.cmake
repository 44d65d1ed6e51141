# Command-line utilities shared by the converter, the transcoder and the simple player.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArgScan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CodecOptionFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HelpText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Listings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogCallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PresetSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedRows.cpp
)
