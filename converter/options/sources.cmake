# Option rows, per-file option storage, stream specifiers and the parser.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionSets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PerStreamList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamSpecifier.cpp
)
