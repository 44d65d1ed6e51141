# The AC-3 decoder: sync and frame header, bit stream information, audio
# blocks, exponents, bit allocation, mantissas, coupling, rematrixing, the
# inverse transform with its window and overlap, dither and the stereo downmix.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Crc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Bsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3AudioBlock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Exponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3BitAllocation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Mantissas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Coupling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Rematrix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Imdct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Overlap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Downmix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Sanity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Decoder.cpp
)
# The transform, the mantissas and the mix are loops the vectoriser handles.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Imdct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Overlap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Downmix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Coupling.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3Mantissas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ac3BitAllocation.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
# No fused multiply-adds in the transform and the mix: their wide builds
# give the same values as the baseline.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/Ac3Imdct.cpp ${CMAKE_CURRENT_LIST_DIR}/Ac3Downmix.cpp
  APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
