# The records every stage shares and the run's state: stream and file lists,
# the option block, the run's settings, work, titles, control and result.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConverterState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunResults.cpp
)
