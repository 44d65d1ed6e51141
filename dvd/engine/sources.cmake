# The decoding engine of one open title: facade, frame-rate conversion and
# the adapters between the stages.
target_sources(dvdsource PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FrameRateConversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineConsumers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MPEG2Dec.cpp
)
