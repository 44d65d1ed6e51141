# Concatenation of inputs: chained sources and the switch between inputs.
target_sources(converter PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ConcatSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputConcatenation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputSwitch.cpp
)
