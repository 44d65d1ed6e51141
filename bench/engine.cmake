# Pool hand-out against per-frame allocation.
add_executable(engine_pool_bench ${CMAKE_CURRENT_LIST_DIR}/engine_pool.cpp)
target_link_libraries(engine_pool_bench PRIVATE quillbox benchmark::benchmark)
