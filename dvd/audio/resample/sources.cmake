# Audio resampler and the PCM path of the DVD source.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ResampleFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resampler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcmQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PcmPath.cpp
)
