# The viewer's conversions: the bulk-data pixel converter and the frame record's converters.
add_executable(bench_kex ${CMAKE_CURRENT_LIST_DIR}/kex_convert_bench.cpp)
target_link_libraries(bench_kex PRIVATE zor_kex zor_convert benchmark::benchmark)
