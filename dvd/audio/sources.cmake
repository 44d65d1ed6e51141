file(GLOB DVD_AUDIO_PARTS ${CMAKE_CURRENT_LIST_DIR}/*/sources.cmake)
foreach(part ${DVD_AUDIO_PARTS})
  include(${part})
endforeach()
