# Recording decoder: a 256 MiB DAT recording decoded, beside a plain read of the same bytes.
if(NOT TARGET zor_decoder OR NOT TARGET zor_sim_frames)
  return()
endif()
add_executable(bench_decoder ${CMAKE_CURRENT_LIST_DIR}/decoder_bench.cpp)
target_link_libraries(bench_decoder PRIVATE zor_decoder zor_sim_frames benchmark::benchmark)
