# What decoding and encoding both check and read of a codec: experimental
# codecs, options left unused, and the quality an encoder reports.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CodecChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QualityStats.cpp
)
