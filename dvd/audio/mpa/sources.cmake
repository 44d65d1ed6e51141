# MPEG audio layer I/II decoder of the DVD source.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MpaTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MpaHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MpaAllocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MpaRequantise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MpaSynthesis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MPADecoder.cpp
)
# No fused multiply-adds in the filterbank: its wide build gives the same
# samples as the baseline.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/MpaSynthesis.cpp APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
