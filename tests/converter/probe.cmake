# Probe of converter outputs shared by the converter suites.
add_library(converter_probe STATIC ${CMAKE_CURRENT_LIST_DIR}/ProbeSupport.cpp)
target_include_directories(converter_probe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(converter_probe PUBLIC loopsmith_headers PkgConfig::FFMPEG)
