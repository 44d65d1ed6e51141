# Title-set navigation: IFO parsing, the title list, sector reading, the
# title buffer and the program-stream pack parser.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Languages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VtsIfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TitleList.cpp
)
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SectorFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlockReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PackParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DVDReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VobFiles.cpp
)
