# Media buffers and their pools, the audio functions and the audio/video
# presenter over SDL2.
target_sources(quillbox PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/XBaseRef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/AVContentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/MediaBufferImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/VideoSurfaceImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/AudioSampleImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/XBasePool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/buffermgr/MediaPools.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AudioApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VAPlayerImpl.cpp
)
target_link_libraries(quillbox PRIVATE PkgConfig::SDL2)
